// "<<" and ">>": of 32-bit integers, and cutting characters off a text.
#include <cstdint>
#include <string_view>

#include "engine/values/operators/operand_support.h"
#include "engine/values/operators/zen_operators.h"

namespace zenop {
namespace {

// The count modulo 32, as x86 shifts take it: never negative, never 32 or more.
unsigned ShiftCount(const ZenItem& right) { return static_cast<uint32_t>(right.GetInt()) & 31u; }

void ShiftLeftValues(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  const int left_type = left.GetType();
  if (left_type == ZEN_NUMBER && right.GetType() == ZEN_NUMBER) {
    // Shifted as unsigned: the bits leaving at the top are dropped, as the processor does.
    const uint32_t shifted = static_cast<uint32_t>(left.GetInt()) << ShiftCount(right);
    result.SetNumber(static_cast<int32_t>(shifted), 0);
  } else if (left_type == ZEN_STRING && right.GetType() == ZEN_NUMBER) {
    const std::string_view text = TextOf(left);
    const int cut = right.GetInt();
    const std::string_view rest = cut < 0 || static_cast<size_t>(cut) >= text.size() ? std::string_view()
                                                                                    : text.substr(static_cast<size_t>(cut));
    SetText(result, rest);
  } else {
    result.SetErrorMessage(GStr::Format("Cannot left-shift %.64s with %.64s", left.GetTypeName(), right.GetTypeName()));
  }
}

void ShiftRightValues(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  const int left_type = left.GetType();
  if (left_type == ZEN_NUMBER && right.GetType() == ZEN_NUMBER) {
    result.SetNumber(left.GetInt() >> ShiftCount(right), 0);  // arithmetic: the sign is kept
  } else if (left_type == ZEN_STRING && right.GetType() == ZEN_NUMBER) {
    const std::string_view text = TextOf(left);
    const int cut = right.GetInt() < 0 ? 0 : right.GetInt();
    const std::string_view rest =
        static_cast<size_t>(cut) >= text.size() ? std::string_view() : text.substr(0, text.size() - cut);
    SetText(result, rest);
  } else {
    result.SetErrorMessage(GStr::Format("Cannot right-shift %.64s with %.64s", left.GetTypeName(), right.GetTypeName()));
  }
}

}  // namespace

ZenItem& ShiftLeft(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return ApplyBinary(result, left, right, ShiftLeftValues);
}

ZenItem& ShiftRight(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return ApplyBinary(result, left, right, ShiftRightValues);
}

}  // namespace zenop
