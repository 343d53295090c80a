// The shape of hook SQL once its references are bound (no request: the
// values are empty texts).
#include "engine/db/pool/hook_sql.h"

#include <gtest/gtest.h>

namespace {

// A quoted text that is nothing but a reference gives up its quotes and becomes a parameter, so
// '$x' turns into a bare question mark. Inside a longer text the value is written in place
// instead: 'a$x b' with an empty value becomes 'a b' and binds nothing.
TEST(HookSQLTest, ReferencesBecomeParametersOrQuotedData) {
  const struct {
    const char* text;
    const char* sql;
    size_t values;
  } cases[] = {
      {"SET a = 1", "SET a = 1", 0},
      {"INSERT INTO t VALUES ($x, ${1 + 2})", "INSERT INTO t VALUES (?, ?)", 2},
      {"INSERT INTO t VALUES ('$x')", "INSERT INTO t VALUES (?)", 1},
      {"INSERT INTO t VALUES ('a$x b')", "INSERT INTO t VALUES ('a b')", 0},
      {"SELECT '\\$x', 'it''s'", "SELECT '$x', 'it''s'", 0},
      {"SELECT $[name] FROM t", "SELECT ? FROM t", 1},
  };
  for (const auto& c : cases) {
    const HookSQL bound = BindHookReferences(GStr(c.text), nullptr);
    EXPECT_EQ(bound.sql, c.sql) << c.text;
    EXPECT_EQ(bound.values.size(), c.values) << c.text;
  }
}

// Blank means whitespace or nothing at all; a lone semicolon already counts as SQL to run.
TEST(HookSQLTest, BlankTextRunsNothing) {
  EXPECT_TRUE(IsBlankSQL(GStr(" \t\r\n")));
  EXPECT_TRUE(IsBlankSQL(GStr("")));
  EXPECT_FALSE(IsBlankSQL(GStr(" ;")));
}

}  // namespace
