// The access rights' cases, run on SQLite and on PostgreSQL: own rows over
// group rows, W over R over D among groups, inheritance from the nearest
// ancestor path, and the rights sets with their labels.
#pragma once

#include <string>

#include "engine/objects/catalogues/identity_catalogue.h"
#include "engine/objects/catalogues/rights_catalogue.h"
#include "tests/engine/objects/catalogues/catalogue_database.h"

// The catalogues the ones under test reach for each other.
inline refptr<GCIdentity> current_identities;
inline refptr<GCRights> current_rights;

// Stands in for a module or a per-user model: built from the rights.
class BuiltFromRightsObject final : public CachedObject {
 public:
  using CachedObject::CachedObject;
  bool BuiltFromRights() const override { return true; }
};

class RightsCatalogueCases : public CatalogueDatabaseTest {
 protected:
  // The SHA-256 of no text: the rights set of an identity without rights.
  static constexpr const char* kEmptySetHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

  void CreateTables() {
    Sql("CREATE TABLE ident (identity_id INTEGER, login VARCHAR(40), password VARCHAR(100), type VARCHAR(10))");
    Sql("CREATE TABLE group_members (member_id INTEGER, group_id INTEGER)");
    Sql("CREATE TABLE rights (identity_id INTEGER, mode CHAR(1), path VARCHAR(255))");
    for (int id : {1, 2, 3, 10, 11}) {
      Sql("INSERT INTO ident VALUES (" + std::to_string(id) + ", 'u" + std::to_string(id) + "', NULL, 'user')");
    }
    // 1 and 2 are in groups 10 and 11; 3 in none.
    for (const char* row : {"(1, 10)", "(1, 11)", "(2, 10)", "(2, 11)"}) {
      Sql(std::string("INSERT INTO group_members VALUES ") + row);
    }
  }
  // Fresh catalogues: no rights sets but the empty one.
  void MakeCatalogues() {
    identities_ = new IdentityCatalogue("ident", nullptr, [] { return true; }, [] { return current_rights; });
    current_identities = identities_.get();
    rights_ = new RightsCatalogue("rights", [] { return current_identities; });
    current_rights = rights_.get();
  }
  void TearDown() override {
    current_identities.reset();
    current_rights.reset();
  }
  void Rows(const std::string& rows) {
    Sql("DELETE FROM rights");
    if (!rows.empty()) Sql("INSERT INTO rights VALUES " + rows);
    rights_->Flush();
    identities_->Flush();
  }
  CatalogueIdentity& Identity(int32_t id) { return dynamic_cast<CatalogueIdentity&>(*identities_->Find(id)); }

  void OwnRowsDecideElseTheStrongestGroupRow() {
    MakeCatalogues();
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
      Rows(c.rows);
      EXPECT_EQ(rights_->GetMode(1, "/app"), c.mode) << c.rows;
    }
  }

  void APathInheritsItsNearestAncestorInAnyCaseWithoutItsQuery() {
    MakeCatalogues();
    Rows("(1, 'W', '/a'), (1, 'R', '/'), (2, 'R', '/a/b')");
    EXPECT_EQ(rights_->GetMode(1, "/a/b/c"), 'W');
    EXPECT_EQ(rights_->GetMode(1, "/A/B?x=1"), 'W');
    EXPECT_EQ(rights_->GetMode(1, "/other"), 'R');
    EXPECT_EQ(rights_->GetMode(2, "/a/b/c.zml"), 'R');
    EXPECT_EQ(rights_->GetMode(2, "/a"), 'D') << "nothing above /a/b for identity 2";
    EXPECT_FALSE(rights_->Find(1, "/a/b/c", 0)) << "no inheritance asked";
    EXPECT_EQ(rights_->GetMode(0, "/a"), 'D');
    EXPECT_EQ(rights_->GetMode(99, "/a"), 'D') << "an unknown identity";
  }

  // The group rows behind a path, the row read last first, carried along
  // when a path inherits; the identity's own row is none of them.
  void GroupRowsAreKeptAndInherited() {
    MakeCatalogues();
    Rows("(1, 'R', '/app'), (10, 'W', '/app'), (11, 'D', '/app'), (11, ' ', '/app')");
    const refptr<RightsNode> own = rights_->Find(1, "/app", 0);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->group_rights.size(), 2u);
    EXPECT_EQ(own->group_rights[0].group, 11);
    EXPECT_EQ(own->group_rights[0].mode, 'D');
    EXPECT_EQ(own->group_rights[1].group, 10);
    EXPECT_EQ(own->group_rights[1].mode, 'W');
    const refptr<RightsNode> inherited = rights_->Find(1, "/app/x", 1);
    ASSERT_TRUE(inherited);
    ASSERT_EQ(inherited->group_rights.size(), 2u);
    EXPECT_EQ(inherited->group_rights[0].group, 11);
    EXPECT_TRUE(rights_->Find(3, "/app", 1)->group_rights.empty());
  }

  void ADirtyCatalogueReadsTheRowsAgain() {
    MakeCatalogues();
    Rows("(3, 'R', '/app')");
    rights_->Validate();
    EXPECT_EQ(rights_->GetMode(3, "/app"), 'R');
    Sql("UPDATE rights SET mode = 'W'");
    EXPECT_EQ(rights_->GetMode(3, "/app"), 'R') << "kept until dirtied";
    rights_->SetDirty(false, false);
    rights_->Validate();
    EXPECT_EQ(rights_->GetMode(3, "/app"), 'W');
  }

  // Identities 1 and 2 reach equal rights, one by its own rows, the other
  // through a group; 3 has none.
  void EqualRightsShareOneSetAndItsLabel() {
    MakeCatalogues();
    Rows("(1, 'R', '/app'), (1, 'W', '/App/x'), (2, 'W', '/app/x'), (11, 'R', '/app'), (10, 'D', '/other')");
    // Both also get the groups' "/other".
    EXPECT_EQ(Identity(3).GetRightsHash(), kEmptySetHash);
    EXPECT_EQ(Identity(3).GetRightsLabel(), "A");
    const GStr hash = Identity(2).GetRightsHash();
    EXPECT_EQ(Identity(2).GetRightsLabel(), "B");
    EXPECT_EQ(Identity(1).GetRightsLabel(), "C") << "its own /App/x is another text";
    Rows("(1, 'R', '/app'), (1, 'W', '/app/x'), (2, 'R', '/app'), (2, 'W', '/app/x')");
    // The texts sorted byte-wise ('/' before ':') and hashed without
    // separators: "/app/x:W/app:R".
    EXPECT_EQ(Identity(1).GetRightsHash(), "b936ffe2d964b0fa2f2d102d26b755730ebedb5d727ab489abc2c97f46976838");
    EXPECT_EQ(Identity(2).GetRightsHash(), Identity(1).GetRightsHash());
    EXPECT_EQ(Identity(2).GetRightsLabel(), Identity(1).GetRightsLabel());
    EXPECT_EQ(Identity(1).GetRightsLabel(), "D");
    EXPECT_NE(Identity(1).GetRightsHash(), hash);
    const refptr<IdentityNode> equivalent = identities_->FindEquivalent("D");
    ASSERT_TRUE(equivalent);
    EXPECT_EQ(equivalent->id, 1) << "the first of the two in login order";
    EXPECT_FALSE(identities_->FindEquivalent("Q"));
  }

  void LabelsCountOnInLettersAndOutliveAReload() {
    MakeCatalogues();
    const struct {
      int set;  // the n-th set registered (the empty set is the first)
      const char* label;
    } cases[] = {{1, "B"}, {25, "Z"}, {26, "BA"}, {27, "BB"}};
    for (int set = 1; set <= 27; ++set) rights_->RegisterRightsSet(GStr::Format("hash-%d", set), set);
    rights_->Flush();
    for (const auto& c : cases) {
      EXPECT_EQ(rights_->RegisterRightsSet(GStr::Format("hash-%d", c.set), 99), c.label) << c.set;
    }
    EXPECT_EQ(rights_->RegisterRightsSet(kEmptySetHash, 5), "A");
    EXPECT_EQ(rights_->RegisterRightsSet("hash-new", 5), "BC");
    Rows("");
    EXPECT_EQ(Identity(3).GetRightsLabel(), "A") << "after a reload";
  }

  void ARightsChangeDirtiesTheUsersBuiltFromRightsAndExpiresTheOthers() {
    MakeCatalogues();
    const refptr<CachedObject> built = new BuiltFromRightsObject("/menu.zul", nullptr);
    const refptr<CachedObject> plain = new CachedObject("/page.zml", nullptr);
    for (const refptr<CachedObject>& user : {built, plain}) {
      rights_->AddUser(user.get());
      user->Flush();
    }
    rights_->Flush();
    rights_->SetDirty(true, false);
    EXPECT_TRUE(rights_->IsDirty());
    EXPECT_TRUE(rights_->IsExpired());
    EXPECT_TRUE(built->IsDirty());
    EXPECT_FALSE(plain->IsDirty());
    EXPECT_TRUE(plain->IsExpired());
  }

  refptr<IdentityCatalogue> identities_;
  refptr<RightsCatalogue> rights_;
};

