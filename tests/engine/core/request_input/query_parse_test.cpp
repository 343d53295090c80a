#include "engine/core/request_input/query_parse.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"

namespace {

struct QueryCase {
  const char* text;
  int pieces;
  std::vector<std::pair<const char*, const char*>> variables;
};

TEST(ParseQuery, StoresEachPairDecoded) {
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
      ASSERT_TRUE(item) << c.text << ": " << name;
      EXPECT_EQ(item->GetType(), ZEN_STRING);
      EXPECT_STREQ(item->GetString(), value) << c.text << ": " << name;
    }
  }
}

TEST(ParseQuery, APieceBetweenTwoSeparatorsIsCounted) {
  refptr<GScope> scope = new GScope("input");
  EXPECT_EQ(ParseQueryInto(scope.get(), "a=1&&b=2"), 3);
  EXPECT_STREQ(scope->GetVariable("b", 1)->GetString(), "2");
}

TEST(ParseQuery, NothingWithoutScopeOrText) {
  refptr<GScope> scope = new GScope("input");
  EXPECT_EQ(ParseQueryInto(nullptr, "a=1"), 0);
  EXPECT_EQ(ParseQueryInto(scope.get(), nullptr), 0);
}

}  // namespace
