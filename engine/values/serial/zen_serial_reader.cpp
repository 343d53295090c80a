/*
 * Rebuilds values from their serial form. ReadHolder takes the marker, type and name, ReadValue
 * the precision and source span, and ReadPayload the part that depends on the type; lists and
 * hashes come back to ReadHolder through ReadElement with the depth raised by one. The public
 * functions start this at depth 0. The steps consume the stream strictly in the order the writer
 * lays it out, so a change to either side needs the same change to the other.
 */
#include <cstdint>
#include <limits>
#include <memory>

#include "engine/foundation/time/gdatetime.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/serial/invalid_data.h"
#include "engine/values/serial/serial_reader.h"
#include "engine/values/serial/zen_serial.h"

namespace {

constexpr const char* kHolderContext = "ZenItem";
constexpr const char* kValueContext = "ZenItemData";
constexpr int64_t kMaxLength = std::numeric_limits<int32_t>::max() - 1;  // room for the NUL

void ReadHolder(SerialReader& reader, ZenItem& holder, int depth);

int64_t ReadLength(SerialReader& reader) {
  const int64_t length = reader.ReadInteger(kValueContext, "length", 0, kMaxLength);
  reader.ReadMarker(kValueContext);  // '=', not checked
  return length;
}

// A new holder read from the data: an element or entry of a container.
refptr<ZenItem> ReadElement(SerialReader& reader, int depth) {
  refptr<ZenItem> element = new ZenItem();
  ReadHolder(reader, *element, depth);
  return element;
}

void ReadPayload(SerialReader& reader, int type, int precision, ZenItemData& value, int depth) {
  switch (type) {
    // Any marker but 'T' reads as false.
    case ZEN_BOOL: value.SetBool(reader.ReadMarker(kValueContext) == 'T'); break;
    case ZEN_NUMBER: value.SetNumber(reader.ReadNumberAndEnd(kValueContext), precision); break;
    case ZEN_STRING: {
      const std::string text = reader.ReadBytes(ReadLength(reader), kValueContext);
      value.SetString(text.data(), static_cast<int>(text.size()), false);
      break;
    }
    case ZEN_DATETIME: {
      // Held by the unique_ptr until release, so an error while the text is read or parsed does
      // not leak it.
      auto date = std::make_unique<GDateTime>();
      date->Parse(reader.ReadText('\0', kValueContext));
      date->SetPrecision(precision);
      value.SetDateTime(date.release());
      break;
    }
    case ZEN_IDENTIFIER: value.SetIdentifier(); break;
    case ZEN_LIST: {
      value.SetList();
      ZenList& list = *value.GetList();
      // An empty list is a lone '.', which ends the loop at once. For an element, the ':' is taken
      // here and the holder after it by ReadElement.
      while (reader.ReadMarker(kValueContext) == ':') {
        const refptr<ZenItem> element = ReadElement(reader, depth + 1);
        list.Append(element.get(), element->GetName());
      }
      break;
    }
    case ZEN_BINARY: {
      const std::string bytes = reader.ReadBytes(ReadLength(reader), kValueContext);
      value.SetBinary(bytes.data(), static_cast<int>(bytes.size()));
      break;
    }
    case ZEN_OBJECT:
      // The text is thrown away but has to be consumed, or the next marker would be read from
      // inside it.
      reader.ReadText('\0', kValueContext);
      value.SetEmptyObject();
      break;
    case ZEN_HASH: {
      value.SetHash();
      ZenHash& hash = *value.GetHash();
      while (reader.ReadMarker(kValueContext) == ':') {
        const GStr key = reader.ReadText('\0', kValueContext);
        const refptr<ZenItem> entry = ReadElement(reader, depth + 1);
        hash.Set(new GVarNode(key, entry.get()));
      }
      break;
    }
    case ZEN_REGEXP: {
      const GStr pattern = reader.ReadText('\0', kValueContext);
      const GStr flags = reader.ReadText('\0', kValueContext);
      value.SetRegexp(pattern, flags);
      break;
    }
    default: value.Clear(); break;  // undef
  }
}

void ReadValue(SerialReader& reader, int type, ZenItemData& value, int depth) {
  // The outermost value has depth 0, so 512 passes and 513 is refused; this also bounds the
  // recursion.
  if (depth > kMaxSerialNesting) {
    RaiseInvalidData(GStr::Format("ZenItem: nesting deeper than %d levels", kMaxSerialNesting));
  }
  // The range checks make the narrowing casts here and below lossless.
  const auto precision = static_cast<int>(reader.ReadInteger(kValueContext, "precision", INT8_MIN, INT8_MAX));
  reader.ReadMarker(kValueContext);  // ',', not checked
  const auto start = static_cast<int>(reader.ReadInteger(kValueContext, "source start", INT16_MIN, INT16_MAX));
  reader.ReadMarker(kValueContext);
  const auto end = static_cast<int>(reader.ReadInteger(kValueContext, "source end", INT16_MIN, INT16_MAX));
  const int colon = reader.ReadMarker(kValueContext);
  value.SetSource(start, end, 0);
  if (colon != ':') RaiseInvalidData(GStr::Format("ZenItemData: Expected ':' got %s", ShowDataChar(colon).c_str()));
  ReadPayload(reader, type, precision, value, depth);
  value.SetSource(start, end, 0);  // the setters started the span over
}

// Takes "Z2.0,-1,-1:1#" as type 2, no name, precision 0, span -1 to -1 and the number 1. The value
// is built apart and assigned last, so an error on the way leaves the holder as it was.
void ReadHolder(SerialReader& reader, ZenItem& holder, int depth) {
  const int marker = reader.ReadMarker(kHolderContext);
  if (marker == '!') {
    holder.Reset();
    return;
  }
  if (marker != 'Z') RaiseInvalidData(GStr::Format("ZenItem: Expected 'Z' got %s", ShowDataChar(marker).c_str()));
  const int64_t type = reader.ReadInteger(kHolderContext, "type", 0, kZenTypeCount - 1);
  const bool named = reader.ReadMarker(kHolderContext) == '~';
  const GStr name = named ? reader.ReadText('\0', kHolderContext) : GStr();

  const refptr<ZenItemData> value = new ZenItemData();
  ReadValue(reader, static_cast<int>(type), *value, depth);
  // The name is saved first because the assignment below replaces the whole holder.
  const GStr kept = holder.GetName();
  const bool had_name = holder.HasName();
  holder = ZenItem(value.get(), false);
  if (named) holder.SetName(&name);
  else if (had_name) holder.SetName(&kept);
}

}  // namespace

void ReadSerialHolder(SerialReader& reader, ZenItem& holder) { ReadHolder(reader, holder, 0); }

std::istream& operator>>(std::istream& in, ZenItem& holder) {
  SerialReader reader(in);
  ReadHolder(reader, holder, 0);
  return in;
}

// A bare value carries no type code, so value must already have the type that was written. It is
// filled in place, so an error part way can leave it changed.
std::istream& operator>>(std::istream& in, ZenItemData& value) {
  SerialReader reader(in);
  ReadValue(reader, value.GetType(), value, 0);
  return in;
}
