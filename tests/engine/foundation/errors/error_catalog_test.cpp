/*
 * Checks the built-in error catalogues, one table of rows per letter, both as raw arrays and
 * through the lookup by letter and number. Most tests loop over kLetters and walk each table up to
 * its end row, while a few rows are compared text by text. ExpectWellFormed splits titles and
 * templates with SplitTemplate and judges the pieces, and a separate test feeds broken input to
 * the same checks to show that they can fail. The registered catalogues are shared by the whole
 * process, so the test that replaces one has to register the built-in ones again before it ends.
 */
#include "engine/foundation/errors/error_catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/foundation/text/template_references.h"
#include "engine/foundation/text/text_scanners.h"

namespace {

// The loops stop at the terminating zero, so a letter added here is covered by each of them; its
// row count still has to be entered in the sizes test.
constexpr const char* kLetters = "DSWCRHZ";

TEST(ErrorCatalogTest, SizesCountTheRowsBeforeTheEndRow) {
  const struct {
    char letter;
    int size;
  } sizes[] = {{'D', 39}, {'S', 58}, {'W', 37}, {'C', 21}, {'R', 17}, {'H', 27}, {'Z', 6}, {'Q', -1}, {'d', -1}};
  // The size includes row 0, so the 39 rows of D are D000 to D038. A letter without a catalogue
  // gives -1, and 'd' shows that lower case is not folded.
  for (const auto& s : sizes) EXPECT_EQ(ErrorCatalogSize(s.letter), s.size) << s.letter;
}

TEST(ErrorCatalogTest, EveryRowHasAClassALevelATitleAndATemplate) {
  for (const char* letter = kLetters; *letter; ++letter) {
    const int size = ErrorCatalogSize(*letter);
    const ErrorCatalogRow* rows = BuiltinErrorCatalog(*letter);
    ASSERT_NE(rows, nullptr);
    EXPECT_STREQ(rows[0].title, "No error!");
    EXPECT_STREQ(rows[0].details, "Error code zero is not a valid error.");
    EXPECT_EQ(rows[0].level, *letter == 'Z' ? 1 : 2);
    for (int n = 0; n < size; ++n) {
      const ErrorCatalogRow& row = rows[n];
      SCOPED_TRACE(std::string(1, *letter) + std::to_string(n));
      EXPECT_GE(row.error_class, 0);
      EXPECT_LE(row.error_class, 3);
      EXPECT_GE(row.level, 1);
      EXPECT_LE(row.level, 4);
      ASSERT_NE(row.details, nullptr);
      EXPECT_GT(strlen(row.title), 0u);
      EXPECT_GT(strlen(row.details), 0u);
      // Comparing addresses shows that the lookup hands out the row of the table itself, not a
      // copy.
      EXPECT_EQ(FindErrorCatalogRow(*letter, n), &row);
      if (*letter == 'H' && n > 0) {
        // GHttpExc takes its status from the title, so the title must start with the number: atoi
        // reads 403 from "403 Forbidden" and 0 from a title without leading digits. Row 0 is
        // exempt, its title being "No error!".
        EXPECT_GT(atoi(row.title), 0) << "an H title is a status line";
      }
    }
    // The end row only marks the end of the table, so asking for number size, 6 for Z, must find
    // nothing.
    EXPECT_EQ(rows[size].error_class, -1);
    EXPECT_EQ(rows[size].level, -1);
    EXPECT_EQ(rows[size].details, nullptr);
    EXPECT_EQ(FindErrorCatalogRow(*letter, size), nullptr);
    EXPECT_EQ(FindErrorCatalogRow(*letter, -1), nullptr);
  }
}

// Rows whose attributes the code that raises them fills in by name ("table",
// "expr" and "location", the script's position, the URL): a reference renamed
// on one side only would print an empty field.
TEST(ErrorCatalogTest, RowsKeepTheAttributesTheirCallersSet) {
  const struct {
    char letter;
    int number, error_class, level;
    const char* title;
    const char* details;
  } rows[] = {
      {'D', 1, 2, 3, "Table not found",
       "$func: Cannot find the table '$table'${is_set(location)?(' in '+(string)location):''}."},
      {'W', 1, 2, 3, "Assert failed", "Internal check '$expr' failed in ${location}."},
      {'H', 16, 1, 3, "403 Forbidden", "You are not allowed to access the URL <b>$url</b>"},
      {'S', 24, 0, 3, "Script Error",
       "Script error in tag &lt;${tag}&gt; file '${file}', line ${line}:<br>\n${src}<br>\n"
       "Error ${code}: ${description}<br>\n"
       "in ${scripttype} line ${(int)line+(int)scriptline} position ${scriptpos}:<br>\n${scriptsrc}"},
  };
  for (const auto& r : rows) {
    const ErrorCatalogRow* row = FindErrorCatalogRow(r.letter, r.number);
    ASSERT_NE(row, nullptr) << r.letter << r.number;
    EXPECT_EQ(row->error_class, r.error_class) << r.letter << r.number;
    EXPECT_EQ(row->level, r.level) << r.letter << r.number;
    EXPECT_STREQ(row->title, r.title);
    EXPECT_STREQ(row->details, r.details);
  }
}

TEST(ErrorCatalogTest, FatalLevelsAreThoseOfTheFatalRows) {
  for (const char* letter = kLetters; *letter; ++letter) {
    for (int n = 0; n < ErrorCatalogSize(*letter); ++n) {
      // Level 4 makes GFatalExc call the application's hook for unrecoverable errors, so a row
      // that slips into or out of this level changes what happens to the process.
      const bool fatal = *letter == 'W' && (n == 3 || n == 4 || n == 12 || n == 21);
      EXPECT_EQ(FindErrorCatalogRow(*letter, n)->level == 4, fatal) << *letter << n;
    }
  }
}

// Two string constants side by side ('a''b') are no expression: the language
// has no implicit concatenation.
bool HasAdjacentStringConstants(const char* expression) {
  bool after_string = false;
  for (int i = 0; expression[i]; ++i) {
    const char c = expression[i];
    // Blanks leave after_string as it is, so 'a' 'b' counts as adjacent too.
    if (c == ' ') continue;
    if (c == '\'' || c == '"') {
      if (after_string) return true;
      // The offset counts from the opening quote. For 'a''b' it is 2, which puts i on the closing
      // quote; the loop steps to the next quote while after_string is set, and the answer is true.
      // A constant that never closes is reported as well.
      const int close = FindClosing(expression + i);
      if (close <= 0) return true;
      i += close;
      after_string = true;
      continue;
    }
    after_string = false;
  }
  return false;
}

void ExpectWellFormed(const char* text, const std::string& where) {
  for (const TemplatePiece& piece : SplitTemplate(GStr(text))) {
    EXPECT_NE(piece.kind, TemplatePiece::Kind::kUnclosed) << where << ": unclosed reference in " << text;
    EXPECT_NE(piece.kind, TemplatePiece::Kind::kDropped) << where << ": '$' without a name in " << text;
    if (piece.kind == TemplatePiece::Kind::kExpression) {
      EXPECT_FALSE(HasAdjacentStringConstants(piece.inner)) << where << ": " << piece.inner.c_str();
    }
    if (piece.kind == TemplatePiece::Kind::kReference) {
      EXPECT_GT(ScanIdentifier(piece.inner, true, true, false), 0) << where << ": " << piece.inner.c_str();
    }
  }
}

TEST(ErrorCatalogTest, EveryTitleAndTemplateIsWellFormed) {
  for (const char* letter = kLetters; *letter; ++letter) {
    for (int n = 0; n < ErrorCatalogSize(*letter); ++n) {
      const ErrorCatalogRow* row = FindErrorCatalogRow(*letter, n);
      const std::string where = std::string(1, *letter) + std::to_string(n);
      ExpectWellFormed(row->title, where + " title");
      ExpectWellFormed(row->details, where + " template");
    }
  }
}

TEST(ErrorCatalogTest, TheWellFormednessCheckCatchesBrokenTemplates) {
  // Here the constant 'variable ' ends right before another quote. In the next line the inner
  // quotes are escaped and belong to the constants, so each constant is followed by an operator or
  // a bracket.
  EXPECT_TRUE(HasAdjacentStringConstants("is_set(var)?('variable ''+(string)var+'''):'value'"));
  EXPECT_FALSE(HasAdjacentStringConstants("is_set(var)?('variable \\''+(string)var+'\\''):'value'"));
  bool unclosed = false;
  for (const TemplatePiece& piece : SplitTemplate(GStr("a ${b"))) unclosed |= piece.kind == TemplatePiece::Kind::kUnclosed;
  EXPECT_TRUE(unclosed);
}

TEST(ErrorCatalogTest, RegistrationReplacesAndRemovesALetter) {
  static const ErrorCatalogRow kRows[] = {{2, 2, "No error!", "zero"}, {1, 3, "Own", "own"}, {-1, -1, nullptr, nullptr}};
  RegisterErrorCatalog('Q', kRows);
  EXPECT_EQ(ErrorCatalogSize('Q'), 2);
  EXPECT_STREQ(FindErrorCatalogRow('Q', 1)->title, "Own");
  RegisterErrorCatalog('Q', nullptr);
  EXPECT_EQ(ErrorCatalogSize('Q'), -1);
  RegisterErrorCatalog('Z', kRows);
  EXPECT_EQ(ErrorCatalogSize('Z'), 2);
  // Z has two rows at this point; without this call, later tests in the same process would find
  // them instead of the six built-in ones.
  RegisterBuiltinErrorCatalogs();
  EXPECT_EQ(ErrorCatalogSize('Z'), 6);
}

}  // namespace
