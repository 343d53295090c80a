/*
 * Turns values into their serial form by appending to a string. AppendHolder writes the marker,
 * type code and name, then AppendValue the header and the payload for the type, calling
 * AppendHolder again for the elements of lists and hashes. The stream operators build the whole
 * form first and write it once, so an error raised while building puts nothing on the stream.
 */
#include <charconv>
#include <cstring>

#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/regexp/zen_regexp.h"
#include "engine/values/serial/invalid_data.h"
#include "engine/values/serial/zen_serial.h"

namespace {

void AppendInt(std::string& out, long long number) {
  // Room for the longest value, -9223372036854775808 with its 20 characters.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, result.ptr);
}

// The number as "%.*f" prints it; "inf", "-inf", "nan" for those.
void AppendFixed(std::string& out, double number, int precision) {
  char digits[400];
  const auto result = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, precision);
  out.append(digits, result.ptr);
}

// A text up to its NUL, then the NUL.
void AppendText(std::string& out, const char* text) {
  out.append(text, std::strlen(text));
  out += '\0';
}

void AppendHolder(std::string& out, const ZenItem& holder, int depth);

void AppendValue(std::string& out, const ZenItemData& value, int depth) {
  // On this error out keeps what was appended so far, so its content is not a complete form.
  if (depth > kMaxSerialNesting) {
    RaiseInvalidData(GStr::Format("ZenItem: nesting deeper than %d levels cannot be written", kMaxSerialNesting));
  }
  AppendInt(out, value.GetPrecision());
  out += ',';
  AppendInt(out, value.GetSourceStart());
  out += ',';
  AppendInt(out, value.GetSourceEnd());
  out += ':';
  switch (value.GetType()) {
    case ZEN_BOOL: out += value.GetBoolValue() ? 'T' : 'F'; break;
    case ZEN_NUMBER:
      // The decimals follow the value's own precision: 1.5 at precision 2 becomes "1.50#".
      AppendFixed(out, value.GetNumberValue(), value.GetPrecision());
      out += '#';
      break;
    case ZEN_STRING: {
      const char* text = value.GetStringValue();
      // Counted with strlen so that the length and the bytes appended agree; "abc" becomes
      // "3=abc".
      const size_t length = std::strlen(text);
      AppendInt(out, static_cast<long long>(length));
      out += '=';
      out.append(text, length);
      break;
    }
    case ZEN_DATETIME: AppendText(out, value.GetDateTime()->Format(nullptr, -1)); break;
    case ZEN_LIST: {
      const ZenList& list = *value.GetList();
      // A list of two empty holders becomes ":!:!."; the ':' before each element tells the reader
      // to go on.
      for (int i = 0; i < list.GetCount(); ++i) {
        out += ':';
        AppendHolder(out, *list.GetItem(i), depth + 1);
      }
      out += '.';
      break;
    }
    case ZEN_BINARY:
      AppendInt(out, value.GetBinaryLength());
      out += '=';
      // For an empty binary the data pointer is not touched and only "0=" is written.
      if (value.GetBinaryLength() > 0) {
        out.append(reinterpret_cast<const char*>(value.GetBinaryData()), static_cast<size_t>(value.GetBinaryLength()));
      }
      break;
    case ZEN_OBJECT: AppendText(out, "undef"); break;
    case ZEN_HASH:
      value.GetHash()->ForEach([&out, depth](const GVarNode& node) {
        out += ':';
        AppendText(out, node.GetName());
        // The key is written even when the node has no value, so the entry comes back with an
        // empty holder.
        const ZenItem* item = node.GetItem().get();
        if (item) AppendHolder(out, *item, depth + 1);
        else out += '!';
      });
      out += '.';
      break;
    case ZEN_REGEXP:
      AppendText(out, value.GetRegexp()->GetPattern());
      AppendText(out, value.GetRegexp()->GetFlags());
      break;
    default: break;  // undef, identifier
  }
}

void AppendHolder(std::string& out, const ZenItem& holder, int depth) {
  const ZenItemData* value = holder.GetValue();
  if (!value) {
    out += '!';
    return;
  }
  out += 'Z';
  AppendInt(out, value->GetType());
  if (holder.HasName()) {
    out += '~';
    AppendText(out, holder.GetName());
  } else {
    // Without the '.', type 2 and precision 0 would run together and read as 20.
    out += '.';
  }
  AppendValue(out, *value, depth);
}

}  // namespace

void AppendSerial(std::string& out, const ZenItem& holder) { AppendHolder(out, holder, 0); }

void AppendSerial(std::string& out, const ZenItemData& value) { AppendValue(out, value, 0); }

std::ostream& operator<<(std::ostream& out, const ZenItem& holder) {
  std::string form;
  AppendSerial(form, holder);
  return out.write(form.data(), static_cast<std::streamsize>(form.size()));
}

std::ostream& operator<<(std::ostream& out, const ZenItemData& value) {
  std::string form;
  AppendSerial(form, value);
  return out.write(form.data(), static_cast<std::streamsize>(form.size()));
}
