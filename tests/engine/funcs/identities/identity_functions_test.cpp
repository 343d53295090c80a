// The identity functions in the engine of an application whose tables live
// in a SQLite file: password checks of every stored form, logins through
// Basic credentials, groups and rights.
#include <string>

#include "tests/engine/funcs/identities/identity_tables.h"

namespace {

class IdentityFunctions : public IdentityTables {
 protected:
  void SetUp() override {
    UseSqlite();
    MakeTables();
    StartEngine();
  }
};

using PasswordFunctions = IdentityFunctions;

TEST_F(IdentityFunctions, GroupsAndMembers) { GroupsAndMembers(); }
TEST_F(IdentityFunctions, PathAccess) { PathAccess(); }
TEST_F(IdentityFunctions, RightsHash) { RightsHash(); }

TEST_F(PasswordFunctions, EachStoredFormAcceptsItsPasswordAtOnce) {
  const EngineCase cases[] = {
      {"passwd_check(\"ann\", \"Geheim-42\")", "1"},
      {"passwd_check(\"bob\", \"Geheim-42\")", "2"},  // the second suffix
      {"passwd_check(\"cid\", \"Geheim-42\")", "3"},
      {"passwd_check(\"dan\", \"password\")", "4"},
      {"passwd_check(3, \"Geheim-42\")", "3"},
      {"passwd_check(3.7, \"Geheim-42\", 0)", "3"},
      {"passwd_check(\"ann\", \"Geheim-42\", 0)", "1"},
  };
  RunCases(cases);
  EXPECT_TRUE(TakeSleeps().empty());
}

TEST_F(PasswordFunctions, WrongPasswordsMalformedTextsAndUnknownIdentitiesAnswerZero) {
  const EngineCase cases[] = {
      {"passwd_check(\"ann\", \"geheim-42\")", "0"},
      {"passwd_check(\"dan\", \"Password\")", "0"},
      {"passwd_check(\"eve\", \"Geheim-42\")", "0"},  // upper-case digest
      {"passwd_check(\"fay\", \"Geheim-42\")", "0"},  // 29 characters without "="
      {"passwd_check(\"editors\", \"\")", "0"},       // a group is no user
      {"passwd_check(\"nobody\", \"Geheim-42\")", "0"},
      {"passwd_check(99, \"Geheim-42\")", "0"},
  };
  RunCases(cases);
}

TEST_F(PasswordFunctions, WhatPasswdHashWritesPasswdCheckAccepts) {
  const Served hashed =
      Serve({"passwd_hash(\"Fresh-1\")", "passwd_hash(\"Fresh-1\", true)", "passwd_hash(\"Fresh-1\", 10)"});
  ASSERT_EQ(hashed.outcomes.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const std::string text = stage::FlatOf(*hashed.outcomes[i].result);
    Sql("INSERT INTO ident VALUES (" + std::to_string(20 + i) + ", 'new" + std::to_string(i) + "', '" + text +
        "', 'user')");
  }
  const EngineCase cases[] = {
      {"passwd_check(\"new0\", \"Fresh-1\")", "20"}, {"passwd_check(\"new1\", \"Fresh-1\")", "21"},
      {"passwd_check(\"new2\", \"Fresh-1\")", "22"}, {"passwd_check(\"new2\", \"Fresh-2\", 0)", "0"},
      {"passwd_check(\"new1\", \"fresh-1\", 0)", "0"},
  };
  RunCases(cases);
}

TEST_F(PasswordFunctions, RepeatedFailuresOfOneLoginAreSlowedDownAndALimitOfZeroNever) {
  const std::vector<std::string> five(5, "passwd_check(\"ann\", \"wrong\")");
  Serve(five);
  EXPECT_EQ(TakeSleeps(), std::vector<uint32_t>()) << "five failures in quick succession";
  Serve({"passwd_check(\"ann\", \"wrong\")"});
  // "*" a second, the login about a second; the host failed as often.
  const std::vector<uint32_t> slept = TakeSleeps();
  ASSERT_EQ(slept.size(), 3u);
  EXPECT_EQ(slept[0], 1000u);
  EXPECT_GE(slept[1], 990u);
  EXPECT_LE(slept[1], 1000u);
  Serve(std::vector<std::string>(10, "passwd_check(\"ann\", \"wrong\", 0)"));
  EXPECT_TRUE(TakeSleeps().empty());
  // A right password is never delayed.
  EXPECT_EQ(stage::FlatOf(*Serve({"passwd_check(\"ann\", \"Geheim-42\")"}).outcomes.at(0).result), "1");
  EXPECT_TRUE(TakeSleeps().empty());
}

// The request's identity is whom the credentials name when the check
// accepts them, and none otherwise.
TEST_F(PasswordFunctions, BasicCredentialsLogInThroughTheCheck) {
  const struct {
    const char* credentials;
    int identity;  // 0: none
  } cases[] = {
      {"ann:Geheim-42", 1}, {"bob:Geheim-42", 2}, {"cid:Geheim-42", 3}, {"dan:password", 4},
      {"ann:wrong", 0},     {"eve:Geheim-42", 0}, {"nobody:x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.credentials);
    const Served served =
        Serve({"defined(rights_hash())", "rights_hash() == rights_hash(" + std::to_string(c.identity) + ")"},
              c.credentials);
    ASSERT_EQ(served.outcomes.size(), 2u) << served.status;
    EXPECT_EQ(stage::FlatOf(*served.outcomes[0].result), c.identity != 0 ? "true" : "false");
    if (c.identity != 0) {
      EXPECT_EQ(stage::FlatOf(*served.outcomes[1].result), "true");
    }
  }
}

// The sixth wrong password of one login in a row leaves the slowdown's line
// in the trace file of the thread that served it.
class PasswordFunctionsTraced : public IdentityTables {
 protected:
  void SetUp() override {
    UseSqlite();
    MakeTables();
    StartEngine("\"trace options\"=dword:0000000f\n");
  }
};

TEST_F(PasswordFunctionsTraced, TheSixthWrongPasswordOfALoginIsTraced) {
  for (int i = 0; i < 5; ++i) Serve({}, "ann:wrong" + std::to_string(i));
  EXPECT_EQ(TraceTexts().find("Calling rate for username=ann"), std::string::npos);
  Serve({}, "ann:wrong5");
  const std::string traced = TraceTexts();
  EXPECT_NE(traced.find("Calling rate for username=ann is "), std::string::npos) << traced;
  EXPECT_EQ(traced.find("wrong5"), std::string::npos) << "no password in the trace";
}

// Users of an external table: the outside-table form, and no lookup by id.
class PasswordFunctionsOutsideTable : public IdentityEngine {
 protected:
  void SetUp() override {
    UseSqlite();
    Sql("CREATE TABLE extusers (\"UsrLoginName\" CHAR(8), \"Password\" VARCHAR(40))");
    // "abcdefgh" in the outside-table form.
    Sql("INSERT INTO extusers VALUES ('jo      ', 'srqponml')");
    StartEngine("\"zorur ident\"=\"extusers\"\n");
  }
};

TEST_F(PasswordFunctionsOutsideTable, TheOutsideFormMatchesAndIdsAreRefused) {
  const EngineCase cases[] = {
      {"passwd_check(\"jo\", \"abcdefgh\")", "1"},
      {"passwd_check(\"jo\", \"abcdefghij\")", "1"},  // cut to 8
      {"passwd_check(\"jo\", \"abcdefgX\", 0)", "0"},
      {"passwd_check(7, \"abcdefgh\")", "!W010"},  // no user cached under 7
      {"groups(7)", "!W010"},
      {"rights_hash(7)", "!W010"},
  };
  RunCases(cases);
}

}  // namespace
