/*
 * Cuts a range of items into nearly equal slices, runs them on helper threads and the caller, and
 * joins the helpers last.
 */
#include "platform/threads/spread_work.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

void SpreadWork(size_t count, unsigned threads, const std::function<void(size_t begin, size_t end)>& work) {
  // At least one slice, even for no items: the division below stays defined and work(0, 0) is
  // called.
  const size_t slices = std::clamp<size_t>(threads, 1, std::max<size_t>(count, 1));
  const size_t slice = count / slices;
  const size_t longer = count % slices;  // the first `longer` slices take one item more
  // 10 items in 4 slices: slice 2, longer 2, so they begin at 0, 3, 6, 8 and end at 10.
  const auto begin_of = [&](size_t i) { return i * slice + std::min(i, longer); };
  std::vector<std::thread> helpers;
  helpers.reserve(slices - 1);
  std::vector<size_t> left;  // slices no thread could be started for
  for (size_t i = 1; i < slices; ++i) {
    try {
      helpers.emplace_back(work, begin_of(i), begin_of(i + 1));
    } catch (const std::system_error&) {
      left.push_back(i);
    }
  }
  work(0, begin_of(1));
  for (size_t i : left) work(begin_of(i), begin_of(i + 1));
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace platform
