/*
 * Checks three scanners that measure text from its first character: one finds the offset of the
 * closing bracket or quote, the other two return the length of an identifier or a reference, 0
 * when there is none. Tables fix where a scan stops, and generated text tests nesting a million
 * levels deep.
 */
#include "engine/foundation/text/text_scanners.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FindClosingTest, Cases) {
  struct Case {
    const char* text;
    int expected;
  };
  // The result is 0 for an opener that is not closed and -1 for text that starts with none. Quoted
  // closers are skipped, but a closer in a // comment counts, so "{ x // } y" ends at 7. In
  // "[a(]b" the round bracket opens no level, and in "<a<b>" the second "<" opens none either.
  const Case cases[] = {
      {"(a(b)c)", 6},       {"'it\\'s'", 6},    {"(abc", 0},          {"abc", -1},
      {"{ x // } y", 7},    {"{a\n// }\n}", 6}, {"(a')'b)", 6},        {"[a(]b", 3},
      {"<a<b>", 4},         {"\"a'b\"", 4},     {"{'}'}", 4},          {"(x\\", 0},
      {"{ is_set(x) ? 'a' : \"b}\" }", 25},    {"{ a // b\nc }", 11}, {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindClosing(c.text), c.expected) << c.text;
}

// Nesting as deep as the text is long, closed or not, with the quotes and
// comments that nested groups may hold.
TEST(FindClosingTest, NestingOfAnyDepth) {
  // Deep enough that a scanner calling itself once per level would be likely to run out of stack.
  constexpr int kDepth = 1000000;
  auto nested = [](const std::string& open, const std::string& close, const std::string& middle) {
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += open;
    text += middle;
    for (int i = 0; i < kDepth; ++i) text += close;
    return text;
  };
  struct Case {
    std::string text;
    int expected;
  };
  const std::string closed = nested("(", ")", "");
  // For the square brackets the middle part adds 6 characters, with both closers in it quoted, so
  // the outermost bracket closes at the last offset, 2000005.
  const Case cases[] = {
      {std::string(kDepth, '('), 0},
      {closed, static_cast<int>(closed.size()) - 1},
      {closed.substr(0, closed.size() - 1), 0},
      {nested("[", "]", "']'\"]\""), static_cast<int>(2 * kDepth + 6 - 1)},
      {nested("{", "}", "// }"), static_cast<int>(2 * kDepth + 4 - 2)},  // the comment's '}' closes one
      {nested("{ // a\n", "}", ""), static_cast<int>(8 * kDepth - 1)},
  };
  // The texts are megabytes long, so the message shows just the start.
  for (const Case& c : cases) EXPECT_EQ(FindClosing(c.text.c_str()), c.expected) << c.text.substr(0, 20);
}

TEST(ScanIdentifierTest, Cases) {
  struct Case {
    const char* text;
    bool need_start, scope, dotted;
    int expected;
  };
  // need_start refuses a leading digit, also behind "::", so "scope::9x" stops before the colons
  // at 5. Without the scope or dotted flag, the scan ends at the first separator.
  const Case cases[] = {
      {"name rest", true, false, false, 4},      {"9abc", true, false, false, 0},
      {"9abc", false, false, false, 4},          {"request::lang x", true, true, false, 13},
      {"::global x", true, true, false, 8},      {"..::up", true, true, false, 6},
      {"a b::c", true, true, false, 1},          {"a.b.c", true, false, true, 5},
      {"a.b.c", true, false, false, 1},          {"scope::9x", true, true, false, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanIdentifier(c.text, c.need_start, c.scope, c.dotted), c.expected) << c.text;
  }
}

TEST(ScanReferenceTest, Cases) {
  struct Case {
    const char* text;
    int expected;
  };
  // Bracketed parts count whole: "format((int)bytes,2)" is 20 characters. A trailing dot is
  // included, so "x." gives 2, and an unclosed cast gives 0.
  const Case cases[] = {
      {"expr' failed", 4},        {"format((int)bytes,2) MB", 20}, {"a.b.c rest", 5},
      {"list[3] x", 7},           {"(string)loc x", 11},           {"session::user.name!", 18},
      {" each", 0},               {"x.", 2},                       {"(unclosed", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanReference(c.text), c.expected) << c.text;
}

}  // namespace
