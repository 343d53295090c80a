/*
 * Checks how ParseQueryInto splits a query string into pieces, decodes names and values and stores
 * them as string variables in a scope. Each case compares the returned count of pieces and then
 * looks up the variables by name. The count is of pieces, not of variables, so repeated names and
 * empty pieces make the two differ.
 */
#include "engine/core/request_input/query_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"

namespace {

struct QueryCase {
  const char* text;
  int pieces;
  std::vector<std::pair<const char*, const char*>> variables;
};

TEST(ParseQuery, StoresEachPairDecoded) {
  // Only the first '=' separates, so k=v=w keeps "v=w". A name without '=' gets an empty string.
  // x=1&x=2 counts 2 pieces but leaves one variable with the later value, and a trailing '&' adds
  // no piece.
  const QueryCase cases[] = {
      {"a=1&b&c=x%20y", 3, {{"a", "1"}, {"b", ""}, {"c", "x y"}}},
      {"name=J+Doe&u=%u0041%42", 2, {{"name", "J Doe"}, {"u", "AB"}}},
      {"a=1&", 1, {{"a", "1"}}},
      {"", 0, {}},
      {"k=v=w", 1, {{"k", "v=w"}}},
      {"A%42=2", 1, {{"ab", "2"}}},
      {"x=1&x=2", 2, {{"x", "2"}}},
      {"e=", 1, {{"e", ""}}},
  };
  for (const QueryCase& c : cases) {
    refptr<GScope> scope = new GScope("input");
    EXPECT_EQ(ParseQueryInto(scope.get(), c.text), c.pieces) << c.text;
    for (const auto& [name, value] : c.variables) {
      refptr<ZenItem> item = scope->GetVariable(name, 1);
      // Stops here on a missing variable, because the lines below dereference the item.
      ASSERT_TRUE(item) << c.text << ": " << name;
      EXPECT_EQ(item->GetType(), ZEN_STRING);
      EXPECT_STREQ(item->GetString(), value) << c.text << ": " << name;
    }
  }
}

TEST(ParseQuery, APieceBetweenTwoSeparatorsIsCounted) {
  refptr<GScope> scope = new GScope("input");
  // The empty text between the two '&' is the third piece; it does not keep b from being stored.
  EXPECT_EQ(ParseQueryInto(scope.get(), "a=1&&b=2"), 3);
  EXPECT_STREQ(scope->GetVariable("b", 1)->GetString(), "2");
}

// A NUL ends a name or a value, as a byte or decoded ("%00", "%u0000"), as
// it does when a form is read field by field.
TEST(ParseQuery, ANulEndsTheNameOrValueItIsIn) {
  using namespace std::string_literals;
  const struct {
    // The text is a std::string, and rows with a raw NUL use the s suffix, because a plain literal
    // would be cut at that NUL before the parser saw it.
    std::string text;
    std::vector<std::pair<const char*, const char*>> variables;
  } cases[] = {
      {"k=a%00bcdefghijkl&j=2", {{"k", "a"}, {"j", "2"}}},
      {"k=a%u0000b&j=2", {{"k", "a"}, {"j", "2"}}},
      {"k=ab\0cd&j=2"s, {{"k", "ab"}, {"j", "2"}}},
      {"n%00x=1&m\0y=2"s, {{"n", "1"}, {"m", "2"}}},
  };
  for (const auto& c : cases) {
    refptr<GScope> scope = new GScope("input");
    EXPECT_EQ(ParseQueryInto(scope.get(), std::string_view(c.text)), 2);
    for (const auto& [name, value] : c.variables) {
      refptr<ZenItem> item = scope->GetVariable(name, 1);
      ASSERT_TRUE(item) << name;
      EXPECT_EQ(std::string(item->GetString()), value) << name;
    }
  }
}

TEST(ParseQuery, NothingWithoutScopeOrText) {
  refptr<GScope> scope = new GScope("input");
  EXPECT_EQ(ParseQueryInto(nullptr, "a=1"), 0);
  EXPECT_EQ(ParseQueryInto(scope.get(), static_cast<const char*>(nullptr)), 0);
}

}  // namespace
