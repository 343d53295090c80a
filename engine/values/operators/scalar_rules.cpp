#include "engine/values/operators/scalar_rules.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/values/numbers/number_text.h"
#include "engine/values/operators/zen_operators.h"

namespace zenop {
namespace {

// The remainder with the sign of the divisor.
int32_t FlooredRemainder(int32_t dividend, int32_t divisor) {
  // INT_MIN % -1 overflows (a trap on x86); every number modulo -1 is 0.
  if (divisor == -1) return 0;
  int32_t remainder = dividend % divisor;
  if ((divisor > 0 && remainder < 0) || (divisor < 0 && remainder > 0)) remainder += divisor;
  return remainder;
}

}  // namespace

bool RemainderOf(NumberValue left, NumberValue right, NumberValue& remainder) {
  const int32_t divisor = ToInt32(right.number);
  if (divisor == 0) return false;
  remainder = {static_cast<double>(FlooredRemainder(ToInt32(left.number), divisor)), 0};
  return true;
}

NumberValue NumberNotOf(NumberValue operand) {
  return {ToInt32(operand.number) == 0 ? 1.0 : 0.0, kDefaultNumberPrecision};
}

refptr<ZenItemData> JoinedText(std::string_view first, std::string_view second) {
  const int64_t length = static_cast<int64_t>(first.size()) + static_cast<int64_t>(second.size());
  // A value's length and its closing NUL must fit a 32-bit count.
  if (length >= std::numeric_limits<int32_t>::max()) return nullptr;
  const refptr<ZenItemData> joined = new ZenItemData(nullptr, static_cast<int>(length), false);
  char* out = joined->GetStringBuffer();
  if (!first.empty()) std::memcpy(out, first.data(), first.size());
  if (!second.empty()) std::memcpy(out + first.size(), second.data(), second.size());
  return joined;
}

}  // namespace zenop
