/*
 * Checks that passwords are picked out of connection strings and that a mask then replaces each
 * known secret in a text with eight asterisks.
 */
#include "engine/db/connection/secret_mask.h"

#include <gtest/gtest.h>

namespace {

// In a braced value the semicolon is data and }} stands for one }, so {e;5}}x} gives e;5}x.
TEST(ConnectionStringPasswords, FindsThePasswordKeywordsInAnyCaseAndForm) {
  const struct {
    const char* connection;
    std::vector<GStr> passwords;
  } cases[] = {
      {"Driver=x;PWD=a1", {GStr("a1")}},
      {"Driver=x;pwd=b2;Server=s", {GStr("b2")}},
      {"Password=c3;Uid=u", {GStr("c3")}},
      {" PWD = d4 ;", {GStr(" d4 ")}},
      {"PWD={e;5}}x};Server=s", {GStr("e;5}x")}},
      {"Driver=x;Server=s", {}},
      {"Driver=x;PWD=;Password=f6", {GStr(""), GStr("f6")}},
      {"PWD", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectionStringPasswords(GStr(c.connection)), c.passwords) << c.connection;
}

TEST(SecretMask, MasksEveryOccurrenceLongestFirst) {
  SecretMask mask;
  mask.Add(GStr("pass"));
  mask.AddConnectionString(GStr("Driver=x;PWD=password1"));
  mask.Add(GStr(""));
  // Were pass replaced first, password1 would come out as ********word1; the empty secret must
  // match nothing.
  EXPECT_EQ(mask.Apply(GStr("pass, password1 and Driver=x;PWD=password1!")), "********, ******** and ********!");
  EXPECT_EQ(SecretMask().Apply(GStr("nothing to hide")), "nothing to hide");
}

}  // namespace
