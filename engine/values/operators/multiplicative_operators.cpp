// '*' (products and repetitions), '/' and '%'.
#include <cstring>
#include <string_view>

#include "engine/values/model/zen_list.h"
#include "engine/values/operators/operand_support.h"
#include "engine/values/operators/scalar_rules.h"
#include "engine/values/operators/zen_operators.h"
#include "engine/values/regexp/zen_regexp.h"

namespace zenop {
namespace {

// False, with "result too large" recorded, when `count` repetitions of
// `unit_bytes` exceed the limit.
bool RepetitionAllowed(ZenItem& result, int64_t unit_bytes, int count) {
  // The product is taken in 64 bits: 70000 bytes repeated 70000 times are compared as
  // 4,900,000,000 instead of wrapping in 32 bits.
  if (unit_bytes * count <= kMaxRepeatResultBytes) return true;
  result.SetErrorMessage(kResultTooLarge);
  return false;
}

// The caller must provide room for the unit's size times count. "ab" three times is written at
// offsets 0, 2 and 4, and no closing NUL is added.
void FillRepeated(char* out, std::string_view unit, int count) {
  if (unit.empty()) return;  // whatever the count: nothing to copy
  for (int i = 0; i < count; ++i) std::memcpy(out + i * unit.size(), unit.data(), unit.size());
}

// The text may lie in the value the result holds at this moment, so the repetition is built in a
// separate value and adopted only when complete.
void RepeatText(ZenItem& result, std::string_view text, int count) {
  if (!RepetitionAllowed(result, static_cast<int64_t>(text.size()), count)) return;
  const refptr<ZenItemData> repeated = new ZenItemData(nullptr, static_cast<int>(text.size()) * count, false);
  FillRepeated(repeated->GetStringBuffer(), text, count);
  Adopt(result, repeated.get());
}

void RepeatBinary(ZenItem& result, const ZenItem& binary, int count) {
  const int length = binary.GetBinaryLength();
  if (!RepetitionAllowed(result, length, count)) return;
  const refptr<ZenItemData> repeated = new ZenItemData(static_cast<const void*>(nullptr), length * count);
  // With nothing to copy, neither data pointer is read, and the result becomes a binary of length
  // 0.
  if (length > 0 && count > 0) {
    const std::string_view unit(reinterpret_cast<const char*>(binary.GetBinaryData()), static_cast<size_t>(length));
    FillRepeated(reinterpret_cast<char*>(repeated->GetBinaryData()), unit, count);
  }
  Adopt(result, repeated.get());
}

// Builds a new list and leaves the source as it is, since result and left can share it. A list of
// a and b taken twice becomes a, b, a, b, each element appended with its name.
void RepeatList(ZenItem& result, const ZenList& list, int count) {
  // Each element of the result is a new holder in the list's array.
  constexpr int64_t kElementBytes = sizeof(ZenItem) + sizeof(refptr<ZenItem>);
  if (!RepetitionAllowed(result, list.GetCount() * kElementBytes, count)) return;
  const refptr<ZenItemData> repeated = new ZenItemData();
  repeated->SetList();
  ZenList& out = *repeated->GetList();
  out.Reserve(list.GetCount() * count);
  // An empty list passes the size check with any count, so the second condition ends the loop at
  // once instead of running through count empty rounds.
  for (int round = 0; round < count && list.GetCount() > 0; ++round) {
    for (int i = 0; i < list.GetCount(); ++i) {
      const refptr<ZenItem> element = list.GetItem(i);
      out.Append(element.get(), element->GetName());
    }
  }
  Adopt(result, repeated.get());
}

void RepeatPattern(ZenItem& result, const ZenRegexp& regexp, int count) {
  const GStr& pattern = regexp.GetPattern();
  if (!RepetitionAllowed(result, pattern.GetLength(), count)) return;
  GStr repeated;
  char* out = repeated.GetBufferSetLength(pattern.GetLength() * count);
  FillRepeated(out, pattern.view(), count);
  repeated.ReleaseBuffer(pattern.GetLength() * count);
  // Pattern and flags are both in local strings before SetRegexp replaces the value that the
  // regexp may belong to.
  const GStr flags = regexp.GetFlags();
  result.SetRegexp(repeated, flags);
}

// Repetition needs the count on the right: "ab" * 3 works, 3 * "ab" is refused.
void MultiplyValues(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  const int left_type = left.GetType(), right_type = right.GetType();
  if (right_type == ZEN_NUMBER) {
    // A negative count becomes 0, so "ab" * -2 is the empty text. Products of two numbers do not
    // use this count and keep sign and fraction.
    const int count = right.GetInt() < 0 ? 0 : right.GetInt();
    switch (left_type) {
      case ZEN_NUMBER:
      {
        const NumberValue product = ProductOf(NumberOf(left), NumberOf(right));
        result.SetNumber(product.number, product.precision);
        return;
      }
      case ZEN_STRING: RepeatText(result, TextOf(left), count); return;
      case ZEN_LIST: RepeatList(result, *left.GetList(), count); return;
      case ZEN_BINARY: RepeatBinary(result, left, count); return;
      case ZEN_REGEXP: RepeatPattern(result, *GetRegexp(left), count); return;
      // Other left types leave the switch and share the refusal below with a right operand that is
      // no number.
      default: break;
    }
  }
  result.SetErrorMessage(GStr::Format("Cannot multiply %.64s with %.64s", left.GetTypeName(), right.GetTypeName()));
}

void DivideValues(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  if (left.GetType() != ZEN_NUMBER || right.GetType() != ZEN_NUMBER) {
    result.SetErrorMessage(GStr::Format("Cannot divide %.64s with %.64s", left.GetTypeName(), right.GetTypeName()));
    return;
  }
  NumberValue quotient;
  // The quotient is set only on success, so it must not be read when the call returns false. 1 / 4
  // gives 0.25.
  if (QuotientOf(NumberOf(left), NumberOf(right), quotient)) {
    result.SetNumber(quotient.number, quotient.precision);
  } else {
    result.SetErrorMessage("Division by zero");
  }
}

// Works on whole numbers and follows the sign of the divisor: -7 % 3 is 2 and 7 % -3 is -2. A
// divisor of 0.5 truncates to 0 and is reported as zero, although DivideValues accepts it.
void ModulusValues(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  if (left.GetType() != ZEN_NUMBER || right.GetType() != ZEN_NUMBER) {
    result.SetErrorMessage(GStr::Format("Cannot mod %.64s with %.64s", left.GetTypeName(), right.GetTypeName()));
    return;
  }
  NumberValue remainder;
  if (RemainderOf(NumberOf(left), NumberOf(right), remainder)) {
    result.SetNumber(remainder.number, remainder.precision);
  } else {
    result.SetErrorMessage("Modulus by zero");
  }
}

}  // namespace

// The rule runs once the result already shares the left value, so each case must finish reading
// left before it replaces the result's value.
ZenItem& Multiply(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return ApplyBinary(result, left, right, MultiplyValues);
}

ZenItem& Divide(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return ApplyBinary(result, left, right, DivideValues);
}

ZenItem& Modulus(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return ApplyBinary(result, left, right, ModulusValues);
}

}  // namespace zenop
