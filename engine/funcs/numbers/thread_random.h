// The calling thread's random generator, for random and the text scrambler.
//
// Each thread has its own state, seeded from the kernel's random source
// (getrandom) on the thread's first draw, so threads draw independent
// sequences without a lock (the C library's rand is one locked state) and no
// sequence can be foretold from a thread id or the time. Not for keys or
// salts: those come from getrandom directly.
#pragma once

#include <cstdint>

// One draw of 15 random bits, 0 to 32767 (the range of the C library's rand).
uint32_t DrawThreadRandom();
