// GDBTable::Display: the table's rows of the system-information page.
#include <sqlext.h>

#include <vector>

#include "engine/db/statement/gdbstmt.h"
#include "engine/db/table/gdbtable.h"
#include "engine/foundation/codecs/markup_escapes.h"

namespace {

// HtmlEscape changes its argument, so it works on a copy and the table's own text stays as it is.
GStr Escaped(const GStr& text) {
  GStr escaped = text;
  HtmlEscape(escaped);
  return escaped;
}

// The leading space lets the text follow the type name directly. Any value but the two listed
// counts as NOT NULL.
const char* NullabilityText(int nullable) {
  switch (nullable) {
    case SQL_NULLABLE: return " NULL";
    case SQL_NULLABLE_UNKNOWN: return " (nullable unknown)";
    default: return " NOT NULL";
  }
}

// Joins what applies with single spaces, for example "PRIMARY KEY IDENTITY"; a column with none of
// these gives an empty cell.
GStr Attributes(const GDBColumn& column) {
  std::vector<GStr> parts;
  if (column.primary_key) parts.emplace_back("PRIMARY KEY");
  if (column.identity) parts.emplace_back("IDENTITY");
  if (!column.reference.IsEmpty()) parts.push_back(column.reference);
  GStr joined;
  for (const GStr& part : parts) {
    if (!joined.IsEmpty()) joined += ' ';
    joined += part;
  }
  return joined;
}

}  // namespace

GStr GDBTable::Display() {
  GStr html = GStr::Format("<tr><th colspan=\"4\">%s ", Escaped(fields_.name).c_str());
  // A negative value means that no highest key is in memory, so the heading leaves it out.
  if (highest_id_ >= 0) html += GStr::Format("(highest ID=%.0lf) ", highest_id_);
  html += "</th></tr>\n";
  for (const GDBColumn& column : columns_) {
    const GStr type = GDBStmt::TypeName(column.sql_type, static_cast<int>(column.size), column.digits) +
                      NullabilityText(column.nullable);
    const GStr default_text = column.default_value.IsEmpty() ? GStr() : "DEFAULT " + column.default_value;
    // Each text is escaped before it goes between the tags, because names, references and defaults
    // come from the database and may hold markup characters.
    html += GStr::Format("<tr><td>%s</td><td>%s</td><td>%s</td><td>%s</td></tr>\n", Escaped(column.name).c_str(),
                         Escaped(type).c_str(), Escaped(Attributes(column)).c_str(), Escaped(default_text).c_str());
  }
  html += "<tr><td colspan=\"4\"></td></tr>\n";
  return html;
}
