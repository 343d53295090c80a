// The text form of values and their readings as number and truth value.
#include <cstring>

#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/model/zen_obj.h"
#include "engine/values/numbers/number_text.h"
#include "engine/values/regexp/zen_regexp.h"

namespace {

// Writes elements as "name => (type)text", separated by ", ", with the name part left out when
// there is none. Texts are neither quoted nor escaped, so the form cannot be read back reliably. A
// nested list is written by the same function, through GetString.
GStr ListText(const ZenList& list) {
  GStr text = "(";
  for (int i = 0; i < list.GetCount(); ++i) {
    const refptr<ZenItem> element = list.GetItem(i);
    if (i > 0) text += ", ";
    if (!element->GetName().IsEmpty()) {
      text += element->GetName();
      text += " => ";
    }
    text += "(";
    text += element->GetTypeName();
    text += ")";
    text += element->GetString();
  }
  text += ")";
  return text;
}

GStr NumberText(double value, int precision) {
  // Large enough for any double: the largest has 309 integer digits, and a sign, a point, 16
  // decimals and the NUL bring that to 328.
  char buffer[kNumberTextSize];
  const int length = FormatRounded(value, precision, buffer);
  return GStr(buffer, length);
}

// A string's number: its ',' read as '.'.
double StringNumber(const char* text) {
  const size_t length = std::strlen(text);
  // Without a comma the text is read where it lies, with no copy. "3,5" becomes "3.5"; "1,234.5"
  // becomes "1.234.5" and reads as 1.234, because the second point ends the number.
  if (!std::memchr(text, ',', length)) return ReadDecimal(text);
  GStr copy(text, static_cast<int>(length));
  copy.Replace(',', '.');
  return ReadDecimal(copy.view());
}

}  // namespace

GStr ZenItemData::ComputeText() const {
  switch (type_) {
    case ZEN_BOOL: return payload_.boolean ? "true" : "false";
    case ZEN_NUMBER: return NumberText(payload_.number, precision_);
    case ZEN_DATETIME: {
      const GDateTime& date = *payload_.date;
      // A date-time with neither a date nor a time part has an empty text.
      return date.HasDate() || date.HasTime() ? date.Format(nullptr, precision_) : GStr();
    }
    case ZEN_LIST: return ListText(*payload_.list);
    case ZEN_BINARY: return GStr(reinterpret_cast<const char*>(payload_.binary), binary_length_);
    case ZEN_OBJECT:
      // An object whose type is "COM" and which keeps the base class's name gives "COM::<unknown
      // object>".
      return payload_.object ? payload_.object->GetObjType() + "::" + payload_.object->GetName() : GStr("NULL");
    case ZEN_HASH: return GStr::Format("{hash(%d/%d)}", payload_.hash->GetCount(), payload_.hash->GetBucketCount());
    case ZEN_REGEXP:
      return GStr::Format("~/%s/%s", payload_.regexp->GetPattern().c_str(), payload_.regexp->GetFlags().c_str());
    default: return GStr();
  }
}

std::string_view ZenItemData::ReadText(char* scratch) const {
  // A number without a cached text is formatted into `scratch`, which needs kNumberTextSize bytes,
  // and nothing is allocated or published. The view then lives only as long as that buffer;
  // otherwise it points into the value's own text.
  if (type_ == ZEN_NUMBER && !cache_valid_.load(std::memory_order_acquire)) {
    return std::string_view(scratch, static_cast<size_t>(FormatRounded(payload_.number, precision_, scratch)));
  }
  return GetString();
}

const char* ZenItemData::TextOfOtherTypes() const {
  switch (type_) {
    case ZEN_UNDEF:
    case ZEN_IDENTIFIER: return "";
    default: break;
  }
  // The acquire pairs with the release stores in PublishText: whoever sees the flag set also sees
  // the text it vouches for.
  if (cache_valid_.load(std::memory_order_acquire)) return cache_.load(std::memory_order_acquire)->text.c_str();
  // Scalars keep their text until a setter changes them; containers, binaries
  // (writable in place) and objects are formed again each time.
  const bool stays_valid = type_ == ZEN_BOOL || type_ == ZEN_NUMBER || type_ == ZEN_DATETIME || type_ == ZEN_REGEXP;
  return PublishText(ComputeText(), stays_valid);
}

// Returns a pointer that must outlive this call, although other threads may be publishing texts of
// the same value. While the value is shared, a replaced text is therefore chained behind the new
// one and not freed.
const char* ZenItemData::PublishText(GStr text, bool stays_valid) const {
  TextCache* current = cache_.load(std::memory_order_acquire);
  // An unchanged text skips this branch, and the loop below returns the existing pointer, so
  // pointers given out earlier stay good.
  if (current && RefCount() <= 1 && !(current->text == text)) {
    // Unshared: no other thread can read the cache, so it is rewritten in place.
    current->text = std::move(text);
    FreeCaches(current->older);
    current->older = nullptr;
    if (stays_valid) cache_valid_.store(true, std::memory_order_release);
    return current->text.c_str();
  }
  TextCache* fresh = nullptr;
  for (;;) {
    // Two threads may form the same text at once. The one that loses the exchange finds the
    // winner's text here, drops its own entry and returns the shared one.
    if (current && current->text == text) {
      delete fresh;
      if (stays_valid) cache_valid_.store(true, std::memory_order_release);
      return current->text.c_str();
    }
    if (!fresh) fresh = new TextCache{std::move(text), nullptr};
    // Older texts stay alive behind the new one: another thread may still read them.
    fresh->older = current;
    if (cache_.compare_exchange_weak(current, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) break;
    // The text was moved into `fresh`, so it is copied back for the comparison. The weak exchange
    // may also fail without a rival, and then the loop simply tries again.
    text = fresh->text;  // `current` was reloaded: compare with it again
  }
  if (RefCount() <= 1) {
    // Unshared: no other thread can hold an older text.
    FreeCaches(fresh->older);
    fresh->older = nullptr;
  }
  if (stays_valid) cache_valid_.store(true, std::memory_order_release);
  return fresh->text.c_str();
}

double ZenItemData::NumberOfOtherTypes() const {
  switch (type_) {
    case ZEN_BOOL: return payload_.boolean ? 1 : 0;
    // Text that does not start with a number reads as 0. Containers below count their entries, a
    // binary its bytes and a regexp the characters of its pattern.
    case ZEN_STRING: return StringNumber(payload_.text);
    case ZEN_DATETIME: return payload_.date->ToDouble();
    case ZEN_LIST: return payload_.list->GetCount();
    case ZEN_BINARY: return binary_length_;
    case ZEN_HASH: return payload_.hash->GetCount();
    case ZEN_REGEXP: return payload_.regexp->GetPattern().GetLength();
    default: return 0;  // undef, identifier, object
  }
}

bool ZenItemData::GetBool() const {
  switch (type_) {
    case ZEN_BOOL: return payload_.boolean;
    // Tests the stored number, not its text: 0.001 at precision 0 prints as "0" but is true.
    case ZEN_NUMBER: return payload_.number != 0;
    // Any character makes a string true, so "0" and "false" are true as well.
    case ZEN_STRING: return payload_.text[0] != '\0';
    case ZEN_DATETIME: return payload_.date->HasDate() || payload_.date->HasTime();
    // True even for an empty list, unlike an empty hash.
    case ZEN_LIST: return true;
    case ZEN_BINARY: return binary_length_ != 0;
    case ZEN_HASH: return payload_.hash->GetCount() > 0;
    case ZEN_REGEXP: return !payload_.regexp->GetPattern().IsEmpty();
    default: return false;  // undef, identifier, object
  }
}
