/*
 * Matches patterns against subjects and compares the results, flattened to texts, with a table.
 * Without the flag g a result is the whole match followed by its groups; with g it is the list of
 * whole matches. A pattern that does not compile is checked apart, through the exception it
 * raises.
 */
#include "engine/values/model/regexp_match.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/values/model/zen_item.h"
#include "tests/engine/foundation/error_test_fixture.h"

namespace {

// The result as texts: "undef" for an undef element, "-" for no list.
std::vector<std::string> Texts(const refptr<ZenItemData>& result) {
  std::vector<std::string> texts;
  // An empty list gives an empty vector, so it stays apart from a result that is no list: "xyz"
  // with "q" gives {} under g and {"-"} without.
  if (result->GetType() != ZEN_LIST) return {"-"};
  for (int i = 0; i < result->GetListCount(); ++i) {
    const refptr<ZenItem> element = result->GetListItem(i);
    texts.push_back(element->GetType() == ZEN_UNDEF ? "undef" : element->GetString());
  }
  return texts;
}

TEST(RegexpMatch, TablesOfMatches) {
  struct Case {
    const char* subject;
    const char* pattern;
    const char* flags;
    std::vector<std::string> result;
  };
  // A group that took no part keeps its place as undef, so group numbers stay list positions. In
  // "baaa", a* matches empty before the b, then the three letters, then empty at the end, which
  // makes three elements.
  const Case cases[] = {
      {"2026-12-10", "(\\d+)-(\\d+)", "", {"2026-12", "2026", "12"}},
      {"ab", "(a)|(b)", "", {"a", "a", "undef"}},
      {"b", "(a)|(b)", "", {"b", "undef", "b"}},
      {"ac", "a(b)?(c)", "", {"ac", "undef", "c"}},
      {"xyz", "q", "", {"-"}},
      {"xyz", "q", "g", {}},
      {"baaa", "a*", "g", {"", "aaa", ""}},
      {"abab", "ab", "g", {"ab", "ab"}},
      {"a1b22c333", "\\d+", "G", {"1", "22", "333"}},
      {"", "x*", "g", {""}},
      {"\xE4" "b", "\xC4" "B", "i", {"\xE4" "b"}},  // äb matched by ÄB without regard to case
      {"line1\nline2", "^line\\d$", "gm", {"line1", "line2"}},
      {"aXbX", "x", "gi", {"X", "X"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Texts(RegexpMatch(c.subject, -1, c.pattern, c.flags)), c.result) << c.pattern << " on " << c.subject;
  }
  EXPECT_EQ(RegexpMatch("xyz", -1, "q", "")->GetType(), ZEN_UNDEF);
}

TEST(RegexpMatch, TheSubjectMayHoldNuls) {
  const char subject[] = "a\0b\0c";
  // The length 5 counts both NULs; with -1 the subject would end after the a.
  EXPECT_EQ(Texts(RegexpMatch(subject, 5, "[bc]", "g")), (std::vector<std::string>{"b", "c"}));
  // A null subject is matched as empty text.
  EXPECT_EQ(Texts(RegexpMatch(nullptr, -1, "^$", "")), (std::vector<std::string>{""}));
}

class RegexpMatchErrors : public ErrorTestFixture {};

TEST_F(RegexpMatchErrors, ABadPatternRaisesS050) {
  try {
    RegexpMatch("x", -1, "a(", "");
    ADD_FAILURE();
  } catch (GFatalExc* raised) {
    // The exception is thrown as a pointer, so the handler owns it and must free it.
    std::unique_ptr<GFatalExc> exception(raised);
    EXPECT_EQ(exception->GetError()->GetCode(), "S050");
    // Position 2 is the end of "a(", where the closing parenthesis is missing.
    EXPECT_EQ(exception->GetError()->Attributes().Find("errpos")->number, 2);
  }
}

}  // namespace
