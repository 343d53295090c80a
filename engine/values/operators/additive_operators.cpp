// '+' and '-', with the rule of "+=" and "-=" for an undefined left operand.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/operators/operand_support.h"
#include "engine/values/operators/scalar_rules.h"
#include "engine/values/operators/zen_operators.h"
#include "engine/values/regexp/zen_regexp.h"

namespace zenop {
namespace {

// Date differences are rounded to 1/10000 second.
constexpr double kDayTicks = 86400.0 * 10000.0;

// The left operand "+=" or "-=" works on: one without value or undef counts
// as the empty value of the right operand's type, when it has one (`empty`
// holds it); a binary only for "+=".
const ZenItem& InitialisedLeft(const ZenItem& left, const ZenItem& right, bool initialising, bool binary,
                               ZenItem& empty) {
  // Returns either `left` or `empty`, so the caller must keep both alive while it uses the
  // reference. An undefined variable += 5 works on 0 and gives 5; -= 5 gives -5. With a date,
  // regexp or object on the right the left stays undefined, and the rule reports the type error.
  if (!initialising || left.GetType() != ZEN_UNDEF) return left;
  switch (right.GetType()) {
    case ZEN_NUMBER: empty.SetNumber(0, 0); break;
    case ZEN_STRING: empty.SetString("", 0); break;
    case ZEN_LIST: empty.SetList(); break;
    case ZEN_HASH: empty.SetHash(); break;
    case ZEN_BINARY:
      if (!binary) return left;
      empty.SetBinary(nullptr, 0);
      break;
    default: return left;
  }
  return empty;
}

void SetNumber(ZenItem& result, const NumberValue& number) { result.SetNumber(number.number, number.precision); }

void JoinTexts(ZenItem& result, std::string_view first, std::string_view second) {
  // A null result means that the two texts together are too long for one value, which becomes an
  // error message instead of a shortened text.
  const refptr<ZenItemData> joined = JoinedText(first, second);
  if (!joined) {
    result.SetErrorMessage(kResultTooLarge);
    return;
  }
  Adopt(result, joined.get());
}

void JoinBinaries(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  const int first = left.GetBinaryLength(), second = right.GetBinaryLength();
  if (second == 0) return;  // the result stays the left operand
  // Added in 64 bits, because two int lengths can exceed the int range before the size check sees
  // them.
  const int64_t length = static_cast<int64_t>(first) + second;
  if (!FitsOneValue(result, length)) return;
  // The cast selects the constructor for binaries. No bytes are given, only the length; both parts
  // are copied in below.
  const refptr<ZenItemData> joined = new ZenItemData(static_cast<const void*>(nullptr), static_cast<int>(length));
  unsigned char* out = joined->GetBinaryData();
  // An empty left operand, such as the one "+=" starts from, may have no data pointer, and memcpy
  // must not be given null. The right operand needs no such test after the early return.
  if (first > 0) std::memcpy(out, left.GetBinaryData(), static_cast<size_t>(first));
  std::memcpy(out + first, right.GetBinaryData(), static_cast<size_t>(second));
  Adopt(result, joined.get());
}

// A new holder for a copied hash entry: the entry holder's name, its value shared.
ZenItem* CopyOfEntry(const GVarNode& node) {
  const ZenItem* item = node.GetItem().get();
  // An entry without an item still gets a holder, so its name is kept in the merged hash.
  return item ? new ZenItem(*item, false) : new ZenItem();
}

// Chooses by the exact pair of types and converts nothing: a number and a string do not add, and a
// date accepts a number only on its right.
void AddValues(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  const int left_type = left.GetType(), right_type = right.GetType();
  if (left_type == ZEN_NUMBER && right_type == ZEN_NUMBER) {
    SetNumber(result, SumOf(NumberOf(left), NumberOf(right)));
  } else if (left_type == ZEN_STRING && right_type == ZEN_STRING) {
    JoinTexts(result, TextOf(left), TextOf(right));
  } else if (left_type == ZEN_DATETIME && right_type == ZEN_NUMBER) {
    // The number counts days, so adding 0.5 moves the date by twelve hours. The precision is the
    // date's, not the number's.
    result.SetDateTimeFromDays(left.GetNumber() + right.GetNumber(), GetPrecision(left));
  } else if (left_type == ZEN_LIST && right_type == ZEN_LIST) {
    // The elements go into a copy, so other holders of the left value do not see them. Adding a
    // list to itself also ends properly, because the loop reads the original while the copy grows.
    const refptr<ZenItemData> joined = new ZenItemData(*left.GetValue());
    const ZenList& added = *right.GetList();
    for (int i = 0; i < added.GetCount(); ++i) {
      const refptr<ZenItem> element = added.GetItem(i);
      joined->AddListItem(element.get(), element->GetName(), false);
    }
    Adopt(result, joined.get());
  } else if (left_type == ZEN_BINARY && right_type == ZEN_BINARY) {
    JoinBinaries(result, left, right);
  } else if (left_type == ZEN_HASH && right_type == ZEN_HASH) {
    const refptr<ZenItemData> merged = new ZenItemData(*left.GetValue());
    // Only the copy of the left hash is written to, and the right one's entries are set after the
    // left one's are in place.
    right.GetHash()->ForEach([&merged](const GVarNode& node) { merged->SetHashItem(CopyOfEntry(node), node.GetName()); });
    Adopt(result, merged.get());
  } else if (left_type == ZEN_REGEXP && (right_type == ZEN_STRING || right_type == ZEN_REGEXP)) {
    const ZenRegexp& regexp = *GetRegexp(left);
    const GStr pattern = right_type == ZEN_STRING ? regexp.GetPattern() + right.GetString()
                                                  : regexp.GetPattern() + GetRegexp(right)->GetPattern();
    // The flags come from the left operand alone: ~/ab/i plus ~/cd/g gives ~/abcd/i. Pattern and
    // flags are held as texts of their own, because SetRegexp replaces the value in `result`,
    // which may be the one `regexp` refers to.
    const GStr flags = regexp.GetFlags();
    result.SetRegexp(pattern, flags);
  } else {
    result.SetErrorMessage(GStr::Format("Cannot add %.64s and %.64s", left.GetTypeName(), right.GetTypeName()));
  }
}

// Calls remove(value holder) for the right operand of a list or hash
// subtraction: each element of a list, each entry of a hash, else the
// operand itself.
template <class Remove>
void ForEachRemoved(const ZenItem& right, Remove&& remove) {
  // A list on the right is always taken apart. Subtracting (1, 2) looks for 1 and for 2, not for
  // an element that is itself the list (1, 2).
  if (const ZenList* list = right.GetList()) {
    for (int i = 0; i < list->GetCount(); ++i) remove(*list->GetItem(i));
  } else if (const ZenHash* hash = right.GetHash()) {
    // Stands in for entries without an item, so the callback gets a valid reference each time.
    const ZenItem none;
    hash->ForEach([&](const GVarNode& node) { remove(node.GetItem() ? *node.GetItem() : none); });
  } else {
    remove(right);
  }
}

void SubtractTexts(ZenItem& result, std::string_view text, std::string_view removed) {
  // Only the first occurrence goes: "banana" minus "an" is "bana". An empty text is found at 0 and
  // removes nothing.
  const size_t at = text.find(removed);
  if (at == std::string_view::npos) return;  // the result stays the left operand
  JoinTexts(result, text.substr(0, at), text.substr(at + removed.size()));
}

void SubtractValues(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  const int left_type = left.GetType(), right_type = right.GetType();
  if (left_type == ZEN_NUMBER && right_type == ZEN_NUMBER) {
    SetNumber(result, DifferenceOf(NumberOf(left), NumberOf(right)));
  } else if (left_type == ZEN_STRING && right_type == ZEN_STRING) {
    SubtractTexts(result, TextOf(left), TextOf(right));
  } else if (left_type == ZEN_DATETIME && right_type == ZEN_NUMBER) {
    result.SetDateTimeFromDays(left.GetNumber() - right.GetNumber(), GetPrecision(left));
  } else if (left_type == ZEN_DATETIME && right_type == ZEN_DATETIME) {
    // Rounding hides the noise of subtracting two doubles: 0.50000000001 days are 432000000.00864
    // ticks, which round to 432000000 and give 0.5 again.
    const double days = std::floor((left.GetNumber() - right.GetNumber()) * kDayTicks + 0.5) / kDayTicks;
    result.SetNumber(days, kDefaultNumberPrecision);
  } else if (left_type == ZEN_LIST) {
    // With a list or hash on the left, a right operand of any type is accepted; one that matches
    // nothing leaves the copy unchanged.
    const refptr<ZenItemData> rest = new ZenItemData(*left.GetValue());
    ZenList& list = *rest->GetList();
    // Each removed value takes out one element, the first that equals it: (1, 2, 1) minus (1) is
    // (2, 1). When none matches, IndexOf gives -1, which RemoveItem refuses without harm.
    ForEachRemoved(right, [&list](const ZenItem& removed) { list.RemoveItem(list.IndexOf(removed)); });
    Adopt(result, rest.get());
  } else if (left_type == ZEN_HASH) {
    const refptr<ZenItemData> rest = new ZenItemData(*left.GetValue());
    ZenHash& hash = *rest->GetHash();
    // Entries are removed by value; the names in a right-hand hash play no part.
    ForEachRemoved(right, [&hash](const ZenItem& removed) { hash.RemoveValue(removed); });
    Adopt(result, rest.get());
  } else {
    result.SetErrorMessage(GStr::Format("Cannot subtract %.64s and %.64s", left.GetTypeName(), right.GetTypeName()));
  }
}

// The frame of '+' and '-': the span of the given operands, and "+=" or
// "-=" working on the initialised left.
template <class Rule>
ZenItem& ApplyAdditive(ZenItem& result, const ZenItem& left, const ZenItem& right, bool initialising,
                       bool empty_binary, Rule&& rule) {
  const SourceSpan span = SpanOf(left, right);
  ZenItem empty;
  const ZenItem& operand = InitialisedLeft(left, right, initialising, empty_binary, empty);
  // Must come before the rule: joining an empty binary or subtracting a text that is not found
  // returns early and counts on `result` already holding the left operand.
  HoldOperand(result, operand);
  rule(result, operand, right);
  // Written last, so that the span holds whatever the rule has set, an error message included.
  WriteSpan(result, span);
  return result;
}

}  // namespace

ZenItem& Add(ZenItem& result, const ZenItem& left, const ZenItem& right, bool initialising) {
  // The `true` lets an undefined left operand start as an empty binary, so that += can collect
  // binaries from nothing.
  return ApplyAdditive(result, left, right, initialising, true, AddValues);
}

ZenItem& Subtract(ZenItem& result, const ZenItem& left, const ZenItem& right, bool initialising) {
  // Binaries cannot be subtracted, so with `false` an undefined left operand stays undefined, and
  // the error message names that type.
  return ApplyAdditive(result, left, right, initialising, false, SubtractValues);
}

}  // namespace zenop
