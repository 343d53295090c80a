// Conversions of a holder's value to another type, and output encodings.
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/codecs/text_escapes.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/numbers/number_text.h"

namespace {

// A string's number with the count of characters after its '.' as precision:
// "3,75" is 3.75 with 2, "12abc" 12 with 0.
void CastStringToNumber(ZenItem& holder, const char* text) {
  GStr copy(text);
  copy.Replace(',', '.');
  const DecimalPrefix number = ReadDecimalPrefix(copy.view());
  if (number.scanned == 0) {
    holder.SetNumber(0, 0);
    return;
  }
  // For "3,75" the copy reads "3.75": 4 characters scanned, the point at 1, so the precision is 4
  // - 1 - 1 = 2.
  const int point = copy.Find('.');
  holder.SetNumber(number.value, point < 0 ? 0 : number.scanned - point - 1);
}

// A bool takes one byte, a number or datetime the eight bytes of its double. Other types give the
// bytes of their text, and a missing value an empty binary.
void CastToBinary(ZenItem& holder, const ZenItemData* value) {
  const int type = value ? value->GetType() : ZEN_UNDEF;
  if (type == ZEN_BOOL) {
    const unsigned char byte = value->GetBoolValue() ? 1 : 0;
    holder.SetBinary(&byte, 1);
  } else if (type == ZEN_NUMBER || type == ZEN_DATETIME) {
    const double number = value->GetNumber();
    unsigned char bytes[sizeof(double)];
    std::memcpy(bytes, &number, sizeof(bytes));  // x86-64: little-endian, as stored data expects
    holder.SetBinary(bytes, sizeof(bytes));
  } else {
    const GStr text = value ? value->GetString() : "";
    holder.SetBinary(text.c_str(), text.GetLength());
  }
}

// The caller's reference in former keeps the old content alive after SetList has replaced it in
// the holder. A hash is added entry by entry in walking order; other content becomes a single
// unnamed element sharing the former value.
void CastToList(ZenItem& holder, const refptr<ZenItemData>& former) {
  holder.SetList();
  if (former && former->GetType() == ZEN_HASH) {
    former->GetHash()->ForEach([&holder](const GVarNode& node) {
      holder.AddToList(node.GetItem().get(), node.GetName(), true);
    });
  } else {
    const ZenItem element(former.get(), false);
    holder.AddToList(&element, nullptr, true);
  }
}

void CastToHash(ZenItem& holder, const refptr<ZenItemData>& former, const GStr& former_name, bool had_name) {
  holder.SetHash();
  if (former && former->GetType() == ZEN_LIST) {
    const ZenList& list = *former->GetList();
    for (int i = 0; i < list.GetCount(); ++i) {
      const refptr<ZenItem> element = list.GetItem(i);
      // A new holder for each element keeps the list's own holders out of the hash, while the
      // values are shared, not copied.
      holder.SetHashItem(new ZenItem(*element, false), element->GetName());
    }
    return;
  }
  // The former value becomes one entry under the holder's former name: a holder named "total"
  // gives the key "total", one without a name the empty key.
  refptr<ZenItem> entry = new ZenItem(former.get(), false);
  if (had_name) entry->SetName(&former_name);
  holder.SetHashItem(entry.get(), former_name);
}

}  // namespace

void ZenItem::Cast(int type) {
  if (GetType() == type) return;
  // Holding the former value here also makes every setter below build a new
  // value: the former one stays whole for the conversion.
  const refptr<ZenItemData> former = GetValue();
  // Copied before the switch, because the setters drop the name and CastToHash still needs it.
  const GStr former_name = GetName();
  const bool had_name = has_name_;
  const int start = GetSourceStart(), end = GetSourceEnd();
  const int line = GetSourceLine();
  const int former_type = GetType();

  switch (type) {
    case ZEN_BOOL: SetBool(former && former->GetBool()); break;
    case ZEN_NUMBER:
      // A holder without value also reads as undef, so former is not null in the branches below.
      if (former_type == ZEN_UNDEF) SetNumber(0, 0);
      else if (former_type == ZEN_BOOL || former_type == ZEN_LIST) SetNumber(former->GetNumber(), 0);
      else if (former_type == ZEN_STRING) CastStringToNumber(*this, former->GetStringValue());
      else SetNumber(former->GetNumber(), kDefaultNumberPrecision);
      break;
    case ZEN_STRING: {
      // Read once: a number's text is written for the new string alone, not
      // kept in the former value as well.
      char scratch[kNumberTextSize];
      const std::string_view text = former ? former->ReadText(scratch) : std::string_view();
      SetString(text.data(), static_cast<int>(text.size()), false);
      break;
    }
    case ZEN_DATETIME:
      // A number counts days and its fraction is the time of day: the .5 in 1.5 is twelve hours.
      // Other types go through their text.
      if (former_type == ZEN_NUMBER) SetDateTimeFromDays(former->GetNumberValue(), 0);
      else SetDateTimeString(former ? former->GetString() : "");
      break;
    case ZEN_LIST: CastToList(*this, former); break;
    case ZEN_BINARY: CastToBinary(*this, former.get()); break;
    case ZEN_HASH: CastToHash(*this, former, former_name, had_name); break;
    case ZEN_REGEXP: {
      GStr pattern(former ? former->GetString() : "");
      // Quoting makes the regexp match the text itself, so a '.' in it stands for a point only.
      QuoteMeta(pattern);
      SetRegexp(pattern, "");
      break;
    }
    default:
      // No setter has run on this path, so name and span are still in place and need no restoring.
      SetErrorMessage(GStr("Cannot cast to ") + GetTypeName(type));
      return;
  }
  // The setters built a new value, which does not carry the former span until it is written here.
  SetSource(start, end, line);
}

void ZenItem::Encode(int encoding) {
  const int start = GetSourceStart(), end = GetSourceEnd();
  const int line = GetSourceLine();
  // GetString goes through GetValue, which turns a kept scalar into a value. own_ is therefore
  // clear when value_ is replaced below, and no old scalar can hide the new string.
  GStr text(GetString());
  switch (encoding) {
    case ZEN_ENCODE_HTML: HtmlEscape(text); break;
    case ZEN_ENCODE_URL: UrlEncode(text); break;
    case ZEN_ENCODE_SQL: DoubleChar(text, '\''); break;
    case ZEN_ENCODE_QUOTE: EscapeQuotes(text); break;
    case ZEN_ENCODE_RTF: RtfEscape(text); break;
    // ZEN_ENCODE_NONE and unknown codes leave the text as it is, but the result is still a string
    // marked encoded.
    default: break;
  }
  refptr<ZenItemData> encoded = new ZenItemData(text.c_str(), text.GetLength(), false);
  encoded->SetEncoded(true);
  encoded->SetSource(start, end, line);
  // Assigned directly, because going through a setter would drop the name.
  value_ = std::move(encoded);
}
