// Access rights on SQLite: own rows over group rows, W over R over D among
// groups, inheritance from the nearest ancestor path.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <gtest/gtest.h>

#include "engine/objects/catalogues/identity_catalogue.h"
#include "engine/objects/catalogues/rights_catalogue.h"
#include "tests/engine/objects/catalogues/catalogue_database.h"

namespace {

refptr<GCIdentity> test_identities;

class AccessRightsTest : public CatalogueDatabaseTest {
 protected:
  void SetUp() override {
    Open(false);
    Sql("CREATE TABLE ident (identity_id INTEGER, login VARCHAR(40), password VARCHAR(100), type VARCHAR(10))");
    Sql("CREATE TABLE group_members (member_id INTEGER, group_id INTEGER)");
    Sql("CREATE TABLE rights (identity_id INTEGER, mode CHAR(1), path VARCHAR(255))");
    for (int id : {1, 2, 3, 10, 11}) Sql("INSERT INTO ident VALUES (" + std::to_string(id) + ", 'u', NULL, 'user')");
    // 1 and 2 are in groups 10 and 11; 3 in none.
    Sql("INSERT INTO group_members VALUES (1, 10), (1, 11), (2, 10), (2, 11)");
    test_identities = new IdentityCatalogue("ident", nullptr, [] { return true; });
    rights_ = new RightsCatalogue("rights", [] { return test_identities; });
  }
  void TearDown() override { test_identities.reset(); }

  refptr<RightsCatalogue> rights_;
};

TEST_F(AccessRightsTest, OwnRowsDecideElseTheStrongestGroupRow) {
  const struct {
    const char* rows;  // identity, mode, path rows
    char mode;         // identity 1 on "/app"
  } cases[] = {
      {"(1, 'R', '/app'), (10, 'W', '/app')", 'R'},
      {"(10, 'D', '/app'), (11, 'R', '/app')", 'R'},
      {"(10, 'W', '/app'), (11, 'R', '/app')", 'W'},
      {"(10, 'D', '/app')", 'D'},
      {"(3, 'W', '/app')", 'D'},
  };
  for (const auto& c : cases) {
    Sql("DELETE FROM rights");
    Sql(std::string("INSERT INTO rights VALUES ") + c.rows);
    rights_->Flush();
    EXPECT_EQ(rights_->GetMode(1, "/app"), c.mode) << c.rows;
  }
}

TEST_F(AccessRightsTest, APathInheritsItsNearestAncestorInAnyCaseWithoutItsQuery) {
  Sql("INSERT INTO rights VALUES (1, 'W', '/a'), (1, 'R', '/'), (2, 'R', '/a/b')");
  EXPECT_EQ(rights_->GetMode(1, "/a/b/c"), 'W');
  EXPECT_EQ(rights_->GetMode(1, "/A/B?x=1"), 'W');
  EXPECT_EQ(rights_->GetMode(1, "/other"), 'R');
  EXPECT_EQ(rights_->GetMode(2, "/a/b/c.zml"), 'R');
  EXPECT_EQ(rights_->GetMode(2, "/a"), 'D') << "nothing above /a/b for identity 2";
  EXPECT_FALSE(rights_->Find(1, "/a/b/c", 0)) << "no inheritance asked";
  EXPECT_EQ(rights_->GetMode(0, "/a"), 'D');
  EXPECT_EQ(rights_->GetMode(99, "/a"), 'D') << "an unknown identity";
}

TEST_F(AccessRightsTest, ADirtyCatalogueReadsTheRowsAgain) {
  Sql("INSERT INTO rights VALUES (3, 'R', '/app')");
  rights_->Validate();
  EXPECT_EQ(rights_->GetMode(3, "/app"), 'R');
  Sql("UPDATE rights SET mode = 'W'");
  EXPECT_EQ(rights_->GetMode(3, "/app"), 'R') << "kept until dirtied";
  rights_->SetDirty(false, false);
  rights_->Validate();
  EXPECT_EQ(rights_->GetMode(3, "/app"), 'W');
}

}  // namespace
