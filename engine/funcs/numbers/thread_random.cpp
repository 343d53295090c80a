/*
 * Draws from a Mersenne Twister that each thread builds and seeds with 32 bytes when it first
 * asks.
 */
#include "engine/funcs/numbers/thread_random.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <random>

namespace {

std::mt19937 MakeSeededGenerator() {
  std::array<uint32_t, 8> seed{};
  auto* bytes = reinterpret_cast<char*>(seed.data());
  size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // resumes at the first unfilled byte.
  while (filled < sizeof seed) {
    const ssize_t got = getrandom(bytes + filled, sizeof seed - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (errno != EINTR) {
      break;
    }
  }
  if (filled < sizeof seed) {  // no getrandom: the library's own source
    std::random_device device;
    for (uint32_t& word : seed) word = device();
  }
  std::seed_seq sequence(seed.begin(), seed.end());
  return std::mt19937(sequence);
}

}  // namespace

uint32_t DrawThreadRandom() {
  thread_local std::mt19937 generator = MakeSeededGenerator();
  return generator() >> 17;
}
