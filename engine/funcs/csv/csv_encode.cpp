// Lists written as CSV text: a table (a list of lists) as lines ending in
// CR LF, any other list as one line without line end.
#include <string>

#include "engine/funcs/csv/csv_handlers.h"
#include "engine/values/model/zen_list.h"

namespace csv {
namespace {

// Fields holding any of these, or a character of the separator, are quoted.
constexpr char kQuotedCharacters[] = ",; \t\r\n'\"";

void AppendField(std::string& line, const char* text, const std::string& separator) {
  const std::string_view field(text);
  if (field.find_first_of(kQuotedCharacters) == std::string_view::npos &&
      field.find_first_of(separator) == std::string_view::npos) {
    line += field;
    return;
  }
  line += '"';
  for (const char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

// The names of the list's elements, "UNNAMED1", "UNNAMED2", ... for those
// without one.
void AppendHeaderLine(std::string& out, const ZenList& list, const std::string& separator) {
  int unnamed = 0;
  for (int i = 0; i < list.GetCount(); ++i) {
    if (i) out += separator;
    const GStr& name = list.GetItem(i)->GetName();
    if (name.IsEmpty()) {
      AppendField(out, ("UNNAMED" + std::to_string(++unnamed)).c_str(), separator);
    } else {
      AppendField(out, name.c_str(), separator);
    }
  }
  out += "\r\n";
}

void AppendLine(std::string& out, const ZenList& list, const std::string& separator) {
  for (int i = 0; i < list.GetCount(); ++i) {
    if (i) out += separator;
    AppendField(out, list.GetItem(i)->GetString(), separator);
  }
}

bool IsList(const ZenItem& item) { return item.GetType() == ZEN_LIST; }

}  // namespace

bool Encode(ZenItem& result, const PositionalArguments& arguments) {
  std::string separator = ",";
  bool header = false;
  for (int i = 1; i < arguments.Count(); ++i) {
    if (arguments[i].GetType() == ZEN_STRING) separator = arguments[i].GetString();
    if (arguments[i].GetType() == ZEN_BOOL) header = arguments[i].GetBool();
  }
  const ZenItem& value = arguments[0];
  std::string out;
  if (!IsList(value)) {
    AppendField(out, value.GetString(), separator);
  } else if (const ZenList& list = *value.GetList(); list.GetCount() > 0 && IsList(*list.GetItem(0))) {
    if (header) AppendHeaderLine(out, *list.GetItem(0)->GetList(), separator);
    for (int i = 0; i < list.GetCount(); ++i) {
      const refptr<ZenItem> row = list.GetItem(i);
      // A later element that is no list is a line of one field.
      if (IsList(*row)) {
        AppendLine(out, *row->GetList(), separator);
      } else {
        AppendField(out, row->GetString(), separator);
      }
      out += "\r\n";
    }
  } else {
    if (header) AppendHeaderLine(out, list, separator);
    AppendLine(out, list, separator);
  }
  result.SetString(out.data(), static_cast<int>(out.size()));
  return true;
}

}  // namespace csv
