// The comparisons ==, !=, <, >, <=, >= between values of one type.
#include <algorithm>
#include <cstring>

#include "engine/foundation/errors/assertion.h"
#include "engine/values/operators/operand_support.h"
#include "engine/values/operators/scalar_rules.h"
#include "engine/values/operators/zen_operators.h"

namespace zenop {
namespace {

// Bytes as unsigned, over the shorter length; an equal prefix makes the
// shorter the smaller.
int CompareBinaries(const ZenItem& left, const ZenItem& right) {
  const int left_length = left.GetBinaryLength(), right_length = right.GetBinaryLength();
  const int common = std::min(left_length, right_length);
  // With no common bytes memcmp is skipped and the lengths alone decide. The bytes 1, 2 against 1,
  // 2, 0 agree over two bytes, so the shorter one yields -1.
  const int order = common > 0 ? std::memcmp(left.GetBinaryData(), right.GetBinaryData(), static_cast<size_t>(common)) : 0;
  if (order != 0) return order;
  return left_length < right_length ? -1 : (left_length > right_length ? 1 : 0);
}

void RecordIncomparable(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  result.SetErrorMessage(
      GStr::Format("Cannot logically compare %.64s and %.64s", left.GetTypeName(), right.GetTypeName()));
}

// Lists, objects and hashes: equality only.
void CompareForEquality(ZenItem& result, const ZenItem& left, int token, const ZenItem& right, const char* refusal) {
  if (token == kEqual || token == kNotEqual) {
    // Comparing the two bools flips the answer for !=: equal lists give true == false, hence
    // false.
    result.SetBool(left.IsEqual(right) == (token == kEqual));
  } else {
    result.SetErrorMessage(refusal);
  }
}

// Only the left type is examined, so the caller must have made sure that both types agree.
void CompareSameType(ZenItem& result, const ZenItem& left, int token, const ZenItem& right) {
  switch (left.GetType()) {
    // Two undefined values count as equal, so the tokens that include equality hold and the others
    // do not.
    case ZEN_UNDEF: result.SetBool(token == kEqual || token == kLessEqual || token == kGreaterEqual); break;
    case ZEN_STRING:
    case ZEN_REGEXP:
      // strcmp orders the bytes as unsigned characters.
      result.SetBool(ComparisonHolds(token, std::strcmp(left.GetString(), right.GetString())));
      break;
    case ZEN_BINARY: result.SetBool(ComparisonHolds(token, CompareBinaries(left, right))); break;
    case ZEN_BOOL:
    case ZEN_NUMBER:
    // Compares the plain numbers and ignores their precision: as doubles, 0.1 + 0.2 and 0.3 are
    // not equal.
    case ZEN_DATETIME: result.SetBool(ComparisonHolds(token, left.GetNumber(), right.GetNumber())); break;
    case ZEN_LIST:
      CompareForEquality(result, left, token, right, "Relative comparision for lists is not supported!");
      break;
    case ZEN_OBJECT:
      CompareForEquality(result, left, token, right, "Relative comparision makes no sense for objects!");
      break;
    case ZEN_HASH:
      CompareForEquality(result, left, token, right, "Relative comparision for hashes is not supported!");
      break;
    default: RecordIncomparable(result, left, right); break;  // identifiers
  }
}

// Types are never converted to match, so the number 1 and the text "1" are refused even for ==.
// Undefined against another type is the exception: == gives false and != gives true, while < and
// the other orderings are refused.
void CompareValues(ZenItem& result, const ZenItem& left, int token, const ZenItem& right) {
  const int left_type = left.GetType(), right_type = right.GetType();
  if (left_type == right_type) {
    CompareSameType(result, left, token, right);
  } else if ((token == kEqual || token == kNotEqual) && (left_type == ZEN_UNDEF || right_type == ZEN_UNDEF)) {
    result.SetBool(token == kNotEqual);
  } else {
    // The message is built before the reset, since left may be the result itself and its type name
    // is still needed.
    RecordIncomparable(result, left, right);
    result.Reset();
  }
}

}  // namespace

ZenItem& Compare(ZenItem& result, const ZenItem& left, int token, const ZenItem& right) {
  // ComparisonHolds treats a token it does not know as >=, so a token out of range is stopped
  // here, before the result is touched. The test relies on the tokens being numbered from kEqual
  // to kGreaterEqual.
  if (token < kEqual || token > kGreaterEqual) ThrowAssertion("token>=EQ && token<=GE", "zenop", __LINE__);
  return ApplyBinary(result, left, right, [token](ZenItem& out, const ZenItem& a, const ZenItem& b) {
    CompareValues(out, a, token, b);
  });
}

}  // namespace zenop
