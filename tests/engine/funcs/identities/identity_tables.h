// The application's identities, groups and rights for the engine tests, and
// the group and rights cases run on SQLite and on PostgreSQL.
//
// Users: ann (1, plain digest), bob (2, plain digest with the second
// suffix), cid (3, salted), dan (4, expensive), eve (5, plain digest in
// upper case), fay (6, 29 characters not starting with "="); all but dan
// have the password "Geheim-42", dan "password". Groups: editors (10) and
// writers (11), members of each other; readers (12). ann is an editor, cid a
// reader.
#pragma once

#include "tests/engine/funcs/identities/identity_engine.h"

class IdentityTables : public IdentityEngine {
 protected:
  void MakeTables() {
    Sql("CREATE TABLE ident (identity_id INTEGER, login VARCHAR(40), password VARCHAR(100), type VARCHAR(10))");
    Sql("INSERT INTO ident VALUES (1, 'ann', '1edc20d86ab58fc042c09cb334c9014a', 'user')");
    Sql("INSERT INTO ident VALUES (2, 'bob', '5a797747b27eccf376ca1809b1a3519a', 'user')");
    Sql("INSERT INTO ident VALUES (3, 'cid', '=AQIDBJ1YSQWSQkE1liscknYAO+c=', 'user')");
    Sql("INSERT INTO ident VALUES (4, 'dan', 'ACAAAQIDBAUGBwgJCgsMDQ4PF55ru3GXyAtaWPRNWBEokN+5zbU54Y9K', 'user')");
    Sql("INSERT INTO ident VALUES (5, 'eve', '1EDC20D86AB58FC042C09CB334C9014A', 'user')");
    Sql("INSERT INTO ident VALUES (6, 'fay', 'AQIDBJ1YSQWSQkE1liscknYAO+c==', 'user')");
    Sql("INSERT INTO ident VALUES (10, 'editors', NULL, 'group')");
    Sql("INSERT INTO ident VALUES (11, 'writers', NULL, 'group')");
    Sql("INSERT INTO ident VALUES (12, 'readers', NULL, 'group')");
    Sql("CREATE TABLE group_members (member_id INTEGER, group_id INTEGER)");
    Sql("INSERT INTO group_members VALUES (1, 10)");
    Sql("INSERT INTO group_members VALUES (10, 11)");
    Sql("INSERT INTO group_members VALUES (11, 10)");
    Sql("INSERT INTO group_members VALUES (3, 12)");
    Sql("CREATE TABLE rights (identity_id INTEGER, mode CHAR(1), path VARCHAR(255))");
    Sql("INSERT INTO rights VALUES (1, 'R', '/app')");
    Sql("INSERT INTO rights VALUES (10, 'W', '/app/x')");
    Sql("INSERT INTO rights VALUES (11, 'D', '/app/x')");
    Sql("INSERT INTO rights VALUES (12, 'R', '/docs')");
  }

  void GroupsAndMembers() {
    const EngineCase cases[] = {
        {"groups(1)", "1,10,11"},
        {"groups(1, false)", "10,11"},
        {"groups(1, true)", "1,10,11"},
        {"groups(2)", "2"},
        {"groups(2, false)", ""},
        {"groups(99)", ""},
        {"group_names(1)", "ann, editors, writers"},
        {"group_names(1, false)", "editors, writers"},
        {"group_names(99)", ""},
        // The cycle ends; the group first, then one level after the other.
        {"group_members(11)", "11,10,1"},
        {"group_members(12)", "12,3"},
        {"group_members(99)", "99"},
        {"group_members(3.9)", "3"},
    };
    RunCases(cases);
  }

  void PathAccess() {
    const EngineCase cases[] = {
        {"path_access(\"/app\", 1)", "R"},
        {"path_access(\"/app//x\", 1)", "W"},  // editors' W over writers' D
        {"path_access(\"//app//x\", 1)", "W"},
        {"path_access(\"/app/y/z\", 1)", "R"},
        {"path_access(\"/nothing\", 1)", "D"},
        {"path_access(\"/docs\", 3)", "R"},
        {"path_access(\"/app\", 1, true)", "[mode=R, resulting_mode=R]"},
        {"path_access(\"/app/y/z\", 1, true)", "[resulting_mode=R]"},
        {"path_access(\"/app/x\", 1, true)",
         "[group_rights=[[mode=D, id=11, name=writers], [mode=W, id=10, name=editors]], resulting_mode=W]"},
        {"path_access(\"/nothing\", 1, true)", "[resulting_mode=D]"},
        {"path_access(\"/app\", 99, true)", "[resulting_mode=D]"},
    };
    RunCases(cases);
  }

  void RightsHash() {
    const EngineCase cases[] = {
        {"rights_hash([], 1)", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"rights_hash(1, [\"/app\", \"/app/x\", \"/nothing\"])",
         "66c440fc750e403aff6e4ba2e9ad4f8d9f22eec2554f47f25e13b98556ad5f47"},
        {"rights_hash([\"/app\", \"/app/x\", \"/nothing\"], 1) == rights_hash(1, [\"/app\", \"/app/x\", \"/nothing\"])",
         "true"},
        {"length(rights_hash(1))", "64"},
        {"rights_hash(1) == rights_hash(2)", "false"},
        {"rights_hash(99)", "undef"},
        {"rights_hash()", "undef"},  // no login
    };
    RunCases(cases);
    // The request's identity, after its login.
    const Served served = Serve({"rights_hash() == rights_hash(1)", "path_access(\"/app\")"}, "ann:Geheim-42");
    ASSERT_EQ(served.outcomes.size(), 2u);
    EXPECT_EQ(stage::FlatOf(*served.outcomes[0].result), "true");
    EXPECT_EQ(stage::FlatOf(*served.outcomes[1].result), "R");
  }
};
