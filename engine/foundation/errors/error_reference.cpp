/*
 * Produces the Markdown reference of the built-in error tables and looks up single codes in them.
 * Both paths read the built-in tables directly rather than the registry, so catalogues registered
 * by an application do not show up. A row's position in its table is its error number, and a null
 * title ends the table.
 */
#include "engine/foundation/errors/error_reference.h"

#include <cstdio>

namespace {

struct Catalogue {
  char letter;
  const char* heading;
};

constexpr Catalogue kCatalogues[] = {
    {'D', "D: database"},
    {'S', "S: page language, expressions, function calls and automation objects"},
    {'W', "W: internal"},
    {'C', "C: configuration"},
    {'R', "R: restricted file store and temporary files"},
    {'H', "H: HTTP and page parsing (the title is the status line sent)"},
    {'Z', "Z: template resources and assertions"},
};

// Indexed directly by level; the empty first entry shifts the names so that 1 is "Info" and 4 is
// "Fatal".
constexpr const char* kLevels[] = {"", "Info", "Warning", "Error", "Fatal"};

// A text as a code span of a table cell: line breaks and tabs as \n and \t,
// "|" escaped, and fences longer than any run of backquotes inside.
std::string CodeCell(std::string_view text) {
  std::string shown;
  size_t run = 0;
  size_t longest = 0;
  for (const char c : text) {
    // Counts consecutive backquotes and starts over at any other character. For "a``b" the longest
    // run is 2, so the fence below gets three.
    run = c == '`' ? run + 1 : 0;
    if (run > longest) longest = run;
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '|') {
      shown += "\\|";
    } else {
      shown += c;
    }
  }
  const std::string fence(longest + 1, '`');
  // A backquote at either edge would merge with the fence, so a blank is put on both sides;
  // Markdown strips that pair when it shows the span.
  const char* pad = shown.starts_with('`') || shown.ends_with('`') ? " " : "";
  return fence + pad + shown + pad + fence;
}

}  // namespace

const ErrorCatalogRow* FindBuiltinError(std::string_view code) {
  // The exact length bounds the number at 999, so the arithmetic below cannot overflow. "S046"
  // gives letter 'S' and number 46.
  if (code.size() != 4) return nullptr;
  int number = 0;
  for (const char digit : code.substr(1)) {
    if (digit < '0' || digit > '9') return nullptr;
    number = number * 10 + (digit - '0');
  }
  const ErrorCatalogRow* rows = BuiltinErrorCatalog(code[0]);
  // Walks up to the closing row instead of indexing, because the table carries no length. An
  // unknown letter gives null rows and the loop does not start.
  for (int i = 0; rows && rows[i].title; ++i) {
    if (i == number) return &rows[i];
  }
  return nullptr;
}

std::string DescribeErrorCodes(std::string_view codes) {
  std::string described;
  while (!codes.empty()) {
    const size_t start = codes.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    codes.remove_prefix(start);
    // For the last code the find yields npos and substr takes all that is left; removing it then
    // empties the view and ends the loop.
    const std::string_view code = codes.substr(0, codes.find(' '));
    codes.remove_prefix(code.size());
    if (!described.empty()) described += ", ";
    described += code;
    if (const ErrorCatalogRow* row = FindBuiltinError(code)) described += std::string(" (") + row->title + ")";
  }
  return described;
}

std::string ErrorReference() {
  std::string out =
      "# Error codes\n\n"
      "<!-- Written by `strovane-cli reference errors` from the error catalogues "
      "(engine/foundation/errors/error_catalog_data.cpp); change the catalogues, not this file. -->\n\n"
      "Every error the engine reports has a code: a letter naming its catalogue and three digits. "
      "The title and the text are templates, expanded with the error's attributes (`$name`, "
      "`${expression}`) when the error is shown; `\\n` and `\\t` below stand for a line break and a tab. "
      "An application's \"errors\" table may give other texts per language, never another class or level. "
      "Level: Info, Warning, Error or Fatal (a fatal error marks the engine unhealthy). Class: 0 for "
      "failures of the system, of libraries and of the network and for clients that went away, which "
      "never count toward a client's abuse rate; 1 to 3 count toward it.\n";
  for (const Catalogue& catalogue : kCatalogues) {
    out += std::string("\n## ") + catalogue.heading + "\n\n";
    out += "| Code | Class | Level | Title | Text |\n|---|---|---|---|---|\n";
    const ErrorCatalogRow* rows = BuiltinErrorCatalog(catalogue.letter);
    for (int number = 0; rows && rows[number].title; ++number) {
      const ErrorCatalogRow& row = rows[number];
      char code[16];
      snprintf(code, sizeof code, "%c%03d", catalogue.letter, number);
      // A level outside 1 to 4 is printed as its number, which also keeps the index into kLevels
      // within the array.
      const bool known_level = row.level >= 1 && row.level <= 4;
      out += std::string("| ") + code + " | " + std::to_string(row.error_class) + " | " +
             (known_level ? kLevels[row.level] : std::to_string(row.level)) + " | " + CodeCell(row.title) + " | " +
             CodeCell(row.details) + " |\n";
    }
  }
  return out;
}
