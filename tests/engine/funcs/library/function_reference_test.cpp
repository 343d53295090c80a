/*
 * Checks the reference text made from the tables that describe the script functions. A small
 * table, used by one family without a scope and one with, goes through DocumentedSignature and
 * FunctionReference and is compared with exact text. The last test then walks the library's real
 * families and checks that each row's description fits its argument count and names known error
 * codes. The rows are only read here; their handler is not called.
 */
#include "engine/funcs/library/function_reference.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "engine/foundation/errors/error_reference.h"
#include "engine/funcs/library/function_library.h"

namespace {

bool Handled(ZenItem&, const PositionalArguments&) { return true; }

// Each row shows another case: two adjacent rows of one name that share a heading, a variadic row
// without types, and one without a description. The row with the null name ends the table.
const FuncTableEntry kTexts[] = {
    {"cut", Handled, 2, {ZEN_STRING, ZEN_NUMBER}, {"text, length", "The first length bytes of text.", "S004"}},
    {"cut", Handled, 1, {kAnyType}, {"value", "The text form of value."}},
    {"joined", Handled, kVariadic, {}, {"value, ...", "The values' texts one after the other."}},
    {"bare", Handled, 1, {ZEN_BINARY}},
    {nullptr, nullptr, 0, {}},
};

const FunctionFamily kFamilies[] = {
    {nullptr, kTexts, "Texts"},
    {"box", kTexts, "Boxed texts", "Each takes the box's lock."},
};

// The number of arguments a row's doc names.
int NamedArguments(std::string_view names) {
  // Counts separators and adds one: "text, length" has one and gives 2. Only a comma followed by a
  // blank separates, and without this line an empty text would count as 1.
  if (names.empty()) return 0;
  int count = 1;
  for (size_t comma = names.find(", "); comma != std::string_view::npos; comma = names.find(", ", comma + 2)) ++count;
  return count;
}

// Copes with a missing title, as the check for it below does not end the test.
std::string Where(const FunctionFamily& family, const FuncTableEntry& row) {
  return DocumentedSignature(family.scope, row) + " in " + (family.title ? family.title : "(no title)");
}

TEST(FunctionReferenceTest, WritesEachArgumentWithItsTypeAndName) {
  EXPECT_EQ(DocumentedSignature(nullptr, kTexts[0]), "cut(string text, number length)");
  EXPECT_EQ(DocumentedSignature("box", kTexts[1]), "box::cut(any value)");
  EXPECT_EQ(DocumentedSignature(nullptr, kTexts[2]), "joined(value, ...)");
  // Without names the types alone.
  EXPECT_EQ(DocumentedSignature(nullptr, kTexts[3]), "bare(binary)");
}

TEST(FunctionReferenceTest, GroupsTheSignaturesOfANameUnderOneHeadingPerFamily) {
  const std::string reference = FunctionReference(kFamilies);
  const char* expected =
      "\n## Texts\n"
      "\n### cut\n\n"
      "- `cut(string text, number length)`: The first length bytes of text. Errors: S004 (Expression error).\n"
      "- `cut(any value)`: The text form of value.\n"
      "\n### joined\n\n"
      "- `joined(value, ...)`: The values' texts one after the other.\n"
      "\n### bare\n\n"
      "- `bare(binary)`: *(not described yet)*\n"
      "\n## Boxed texts\n"
      "\nEach takes the box's lock.\n"
      "\n### box::cut\n\n";
  // Looks for a stretch of the reference, not the whole, so the text before it and the entries
  // after the last heading stay free to change.
  EXPECT_NE(reference.find(expected), std::string::npos) << reference;
  EXPECT_NE(reference.find("- [Texts](#texts)\n- [Boxed texts](#boxed-texts) (`box::`)\n"), std::string::npos);
}

// Every family and every row of the library says what the reference
// needs: a title, a description, a name per argument, known error codes.
TEST(FunctionReferenceTest, TheLibrarysDescriptionsFitTheirRows) {
  for (const FunctionFamily& family : FunctionFamilies()) {
    EXPECT_NE(family.title, nullptr) << "a family without title";
    for (const FuncTableEntry* row = family.table; row->name; ++row) {
      const std::string where = Where(family, *row);
      if (!row->doc.summary) {
        ADD_FAILURE() << where << " is not described";
        // Going on lets one run report several undescribed rows.
        continue;
      }
      EXPECT_NE(*row->doc.summary, '\0') << where;
      // Ends the test on null, because the string_view that NamedArguments takes cannot be made
      // from a null pointer.
      ASSERT_NE(row->doc.arguments, nullptr) << where;
      // A variadic row has no number to compare with: "value, ..." would count as 2.
      if (row->count != kVariadic) {
        EXPECT_EQ(NamedArguments(row->doc.arguments), row->count) << where;
      }
      // The codes are separated by blanks; an empty text gives no rounds.
      std::istringstream codes(row->doc.errors);
      for (std::string code; codes >> code;) EXPECT_NE(FindBuiltinError(code), nullptr) << where << ": " << code;
    }
  }
}

}  // namespace
