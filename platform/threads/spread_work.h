// Work of many independent items spread over a few threads, for the calls
// that wait on the kernel one item at a time (a look at each file of a large
// listing), as a copying tool runs several checkers at once.
#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// Calls `work(begin, end)` on consecutive slices that cover [0, count) once,
// on at most `threads` threads: the calling thread takes the first slice and
// a thread of its own each of the others. Returns when every slice is done.
// A thread that cannot be started leaves its slice to the calling thread.
// `work` must not throw, and its slices must not touch each other's items.
void SpreadWork(size_t count, unsigned threads, const std::function<void(size_t begin, size_t end)>& work);

}  // namespace platform
