/*
 * Writes a list of named variables to a stream and reads it back. Both directions use one layout
 * of count, brace, name and holder pairs, brace, and leave the holders to the value serializer.
 */
#include "engine/values/serial/gvar_node_list.h"

#include <cstring>
#include <limits>
#include <string>

#include "engine/values/model/zen_item.h"
#include "engine/values/serial/invalid_data.h"
#include "engine/values/serial/serial_reader.h"
#include "engine/values/serial/zen_serial.h"

namespace {

constexpr const char* kContext = "GVarNodeList";

}  // namespace

std::ostream& operator<<(std::ostream& out, const GVarNodeList& list) {
  std::string form = std::to_string(list.GetCount());
  form += '{';
  for (const refptr<GVarNode>& node : list) {
    const char* name = node->GetName().c_str();
    if (std::strchr(name, '=')) {
      RaiseInvalidData(GStr::Format("GVarNodeList: the name '%s' contains '=' and could not be read back", name));
    }
    form += name;
    form += '=';
    if (const ZenItem* item = node->GetItem().get()) AppendSerial(form, *item);
    else form += '!';
  }
  form += '}';
  // The form is built whole before this one write, so a refused name or value puts nothing on the
  // stream.
  return out.write(form.data(), static_cast<std::streamsize>(form.size()));
}

std::istream& operator>>(std::istream& in, GVarNodeList& list) {
  SerialReader reader(in);
  const int64_t count = reader.ReadInteger(kContext, "count", 0, std::numeric_limits<int32_t>::max());
  const int open = reader.ReadMarker(kContext);
  if (open != '{') RaiseInvalidData(GStr::Format("GVarNodeList: Expected '{' got %s", ShowDataChar(open).c_str()));
  // The count only bounds the loop and reserves no memory. Nodes appended before an error stay in
  // the list.
  for (int64_t i = 0; i < count; ++i) {
    const GStr name = reader.ReadText('=', kContext);
    refptr<ZenItem> item = new ZenItem();
    ReadSerialHolder(reader, *item);
    list.Append(new GVarNode(name, item.get()));
  }
  const int close = reader.ReadMarker(kContext);
  if (close != '}') RaiseInvalidData(GStr::Format("GVarNodeList: Expected '}' got %s", ShowDataChar(close).c_str()));
  return in;
}
