// '&', '|', '^' (bools, 32-bit integers, texts as sets of bytes) and the
// logical AND and OR of bools.
#include <array>
#include <string>
#include <string_view>

#include "engine/values/operators/operand_support.h"
#include "engine/values/operators/zen_operators.h"

namespace zenop {
namespace {

// The bytes that occur in a text.
class ByteSet {
 public:
  // Marks each byte that occurs. The cast matters because plain char may be signed: the byte 0xE4
  // would otherwise become the index -28 and fall outside the array.
  explicit ByteSet(std::string_view text) {
    for (const char c : text) present_[static_cast<unsigned char>(c)] = true;
  }
  // Uses the same unsigned cast as the constructor, so a byte is looked up under the index it was
  // marked with.
  bool Has(char c) const { return present_[static_cast<unsigned char>(c)]; }

 private:
  // One flag for each value of an unsigned char. The braces clear them all, which the constructor
  // relies on, as it only ever sets flags to true.
  std::array<bool, 256> present_{};
};

// Appends the bytes of `text` that are (`keep_present`) or are not in `set`.
void AppendFiltered(std::string& out, std::string_view text, const ByteSet& set, bool keep_present) {
  for (const char c : text) {
    // Order and repetitions of the text survive: "aab" filtered for the bytes in {a} appends "aa".
    if (set.Has(c) == keep_present) out += c;
  }
}

enum class BitOperation { kAnd, kOr, kXor };

// Treats the texts as sets but keeps their order and duplicates, left before right. With left
// "abca" and right "cxb", AND gives "bc", OR gives "abcax" and XOR gives "aax".
std::string CombineTexts(BitOperation operation, std::string_view left, std::string_view right) {
  const ByteSet in_left(left), in_right(right);
  std::string out;
  switch (operation) {
    case BitOperation::kAnd: AppendFiltered(out, left, in_right, true); break;
    case BitOperation::kOr:
      out = left;
      // Only bytes new to the left text are added, while the left text itself was taken whole.
      AppendFiltered(out, right, in_left, false);
      break;
    case BitOperation::kXor:
      AppendFiltered(out, left, in_right, false);
      AppendFiltered(out, right, in_left, false);
      break;
  }
  return out;
}

// For integers, 6 and 3 give 2, 7 and 5 for AND, OR and XOR. Bools are promoted to int by the
// operators and converted back on return, so true XOR true is 0 and thus false.
template <class T>
T Combine(BitOperation operation, T a, T b) {
  switch (operation) {
    case BitOperation::kAnd: return a & b;
    case BitOperation::kOr: return a | b;
    case BitOperation::kXor: return a ^ b;
  }
  return a;
}

GStr BitwiseRefusal(BitOperation operation, const char* left_type, const char* right_type) {
  switch (operation) {
    case BitOperation::kAnd: return GStr::Format("Cannot bitwise-and %.64s with %.64s", left_type, right_type);
    case BitOperation::kOr: return GStr::Format("Cannot bitwise-or %.64s with %.64s", left_type, right_type);
    // XOR leaves the switch for the last return, so the function ends in a return for any value.
    case BitOperation::kXor: break;
  }
  return GStr::Format("Cannot bitwise-xor %.64s with %.64s", left_type, right_type);
}

// Both operands must have the same type, with no conversion between them: a bool with a number is
// refused. The operands are read in full before the result is set, because left can be the same
// holder as result.
void BitwiseValues(BitOperation operation, ZenItem& result, const ZenItem& left, const ZenItem& right) {
  const int left_type = left.GetType(), right_type = right.GetType();
  if (left_type == ZEN_BOOL && right_type == ZEN_BOOL) {
    result.SetBool(Combine(operation, left.GetBool(), right.GetBool()));
  } else if (left_type == ZEN_NUMBER && right_type == ZEN_NUMBER) {
    result.SetNumber(Combine(operation, left.GetInt(), right.GetInt()), 0);
  } else if (left_type == ZEN_STRING && right_type == ZEN_STRING) {
    SetText(result, CombineTexts(operation, TextOf(left), TextOf(right)));
  } else {
    result.SetErrorMessage(BitwiseRefusal(operation, left.GetTypeName(), right.GetTypeName()));
  }
}

// Accepts bools alone, so a number is refused rather than tested for being nonzero.
void LogicalValues(bool conjunction, ZenItem& result, const ZenItem& left, const ZenItem& right) {
  if (left.GetType() == ZEN_BOOL && right.GetType() == ZEN_BOOL) {
    result.SetBool(conjunction ? left.GetBool() && right.GetBool() : left.GetBool() || right.GetBool());
  } else if (conjunction) {
    result.SetErrorMessage(
        GStr::Format("Cannot do logical-and between %.64s and %.64s", left.GetTypeName(), right.GetTypeName()));
  } else {
    result.SetErrorMessage(
        GStr::Format("Cannot do logical-or between %.64s and %.64s", left.GetTypeName(), right.GetTypeName()));
  }
}

}  // namespace

// ApplyBinary calls its rule with three holders, so the lambda supplies the operation as a fixed
// first argument.
ZenItem& BitAnd(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return ApplyBinary(result, left, right, [](ZenItem& out, const ZenItem& a, const ZenItem& b) {
    BitwiseValues(BitOperation::kAnd, out, a, b);
  });
}

ZenItem& BitOr(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return ApplyBinary(result, left, right, [](ZenItem& out, const ZenItem& a, const ZenItem& b) {
    BitwiseValues(BitOperation::kOr, out, a, b);
  });
}

ZenItem& BitXor(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return ApplyBinary(result, left, right, [](ZenItem& out, const ZenItem& a, const ZenItem& b) {
    BitwiseValues(BitOperation::kXor, out, a, b);
  });
}

// Both operands arrive as finished values, so neither is skipped: false AND 1 is refused for its
// types, not answered with false.
ZenItem& LogicalAnd(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return ApplyBinary(result, left, right, [](ZenItem& out, const ZenItem& a, const ZenItem& b) {
    LogicalValues(true, out, a, b);
  });
}

ZenItem& LogicalOr(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return ApplyBinary(result, left, right, [](ZenItem& out, const ZenItem& a, const ZenItem& b) {
    LogicalValues(false, out, a, b);
  });
}

}  // namespace zenop
