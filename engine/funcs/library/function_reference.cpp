/*
 * Turns the function tables into one Markdown text: title, introduction, a linked list of
 * families, then a section per family with a heading per function name and a bullet per row.
 * FunctionReference walks the families twice, first for the links and then for the sections, so
 * each link's anchor must equal the id a Markdown renderer derives from the same title. The
 * writers append to one string, so call order is page order.
 */
#include "engine/funcs/library/function_reference.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "engine/foundation/errors/error_reference.h"
#include "engine/funcs/registry/func_def.h"

namespace {

constexpr std::string_view kIntroduction =
    "A function is called by its name, in any case; the functions of a scoped family as `scope::name`. "
    "Of the signatures of that name the first whose argument count and types fit the call runs: `any` "
    "takes every type, nothing is converted (a number does not fit `string`), and a signature that takes "
    "`...` takes any arguments. A call that fits none is the error S005. The errors a function raises "
    "carry the attribute \"func\", the name as called; the codes are listed in [errors.md](errors.md).\n";

// The pieces are views into `names`, whose text must outlive them. Only a comma followed by a
// blank separates: "value, indent" gives two names, "a,b" one, and an empty text none.
std::vector<std::string_view> SplitArguments(std::string_view names) {
  std::vector<std::string_view> parts;
  while (!names.empty()) {
    const size_t comma = names.find(", ");
    parts.push_back(names.substr(0, comma));
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 2);
  }
  return parts;
}

std::string QualifiedName(const char* scope, const char* name) {
  return scope ? std::string(scope) + "::" + name : std::string(name);
}

// Follows the heading ids of GitHub-style Markdown: blanks become hyphens and other punctuation
// vanishes, so "Images: gd" gives "images-gd". Equal titles would give equal anchors, so titles
// must differ for each link to reach its own section.
std::string Anchor(std::string_view heading) {
  std::string anchor;
  for (const char c : heading) {
    if (c == ' ') {
      anchor += '-';
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') {
      anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return anchor;
}

void WriteRow(const char* scope, const FuncTableEntry& row, std::string& out) {
  out += "- `" + DocumentedSignature(scope, row) + "`: ";
  out += row.doc.summary ? row.doc.summary : "*(not described yet)*";
  if (row.doc.errors && *row.doc.errors) out += " Errors: " + DescribeErrorCodes(row.doc.errors) + ".";
  out += "\n";
}

void WriteFamily(const FunctionFamily& family, std::string& out) {
  out += std::string("\n## ") + (family.title ? family.title : "") + "\n";
  if (family.about) out += std::string("\n") + family.about + "\n";
  const char* previous = nullptr;
  // The walk ends only at the null name, so a table without that last row would be read past its
  // end.
  for (const FuncTableEntry* row = family.table; row->name; ++row) {
    // Rows of one name stand together in the tables, so one heading each.
    if (!previous || std::string_view(previous) != row->name) {
      out += "\n### " + QualifiedName(family.scope, row->name) + "\n\n";
    }
    previous = row->name;
    WriteRow(family.scope, *row, out);
  }
}

}  // namespace

std::string DocumentedSignature(const char* scope, const FuncTableEntry& row) {
  std::string signature = QualifiedName(scope, row.name) + "(";
  // A variadic row's documented text goes in whole, neither split nor paired with types.
  if (row.count == kVariadic) {
    signature += row.doc.arguments ? row.doc.arguments : "...";
  } else {
    const std::vector<std::string_view> names = SplitArguments(row.doc.arguments ? row.doc.arguments : "");
    for (int i = 0; i < row.count; ++i) {
      if (i > 0) signature += ", ";
      signature += SignatureTypeName(row.types[i]);
      // An argument without a documented name shows its type alone; names beyond the row's count
      // are dropped.
      if (static_cast<size_t>(i) < names.size()) signature += " " + std::string(names[i]);
    }
  }
  return signature + ")";
}

std::string FunctionReference(std::span<const FunctionFamily> families) {
  std::string out =
      "# Built-in functions\n\n"
      "<!-- Written by `strovane-cli reference functions` from the function tables (engine/funcs/); "
      "change the tables, not this file. -->\n\n";
  out += kIntroduction;
  out += "\nFamilies:\n\n";
  for (const FunctionFamily& family : families) {
    const std::string title = family.title ? family.title : "";
    out += "- [" + title + "](#" + Anchor(title) + ")";
    if (family.scope) out += std::string(" (`") + family.scope + "::`)";
    out += "\n";
  }
  for (const FunctionFamily& family : families) WriteFamily(family, out);
  return out;
}
