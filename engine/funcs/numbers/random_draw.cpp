// random: a uniform integer 0..N-1, built from 8-bit pieces of the thread's
// generator and drawn again when it falls outside the range.
#include <cstdint>

#include "engine/funcs/numbers/number_handlers.h"
#include "engine/funcs/numbers/thread_random.h"
#include "engine/values/numbers/number_text.h"

namespace numbers {
namespace {

// Every bit up to the highest set one in `top`.
uint32_t CoveringMask(uint32_t top) {
  uint32_t mask = top;
  for (int shift = 1; shift < 32; shift <<= 1) mask |= mask >> shift;
  return mask;
}

}  // namespace

// The bound is taken as unsigned (-1 counts as 2^32 - 1); 0 gives undef. The
// high part's mask covers every bit of its top value, so the top value
// itself can be drawn and every number of the range is reached.
bool Random(ZenItem& result, const PositionalArguments& arguments) {
  const auto bound = static_cast<uint32_t>(ToInt32(arguments[0].GetNumber()));
  if (bound == 0) {
    result.SetUndef();
    return true;
  }
  uint32_t top = bound;
  int low_bytes = 0;
  for (; top >= 256; top >>= 8) ++low_bytes;
  const uint32_t mask = CoveringMask(top);
  uint64_t drawn;
  do {
    do {
      drawn = DrawThreadRandom() & mask;
    } while (drawn > top);
    for (int i = 0; i < low_bytes; ++i) drawn = drawn * 256 + (DrawThreadRandom() & 255);
  } while (drawn >= bound);
  result.SetNumber(static_cast<double>(drawn), 0);
  return true;
}

}  // namespace numbers
