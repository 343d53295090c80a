// Access rights on SQLite.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <gtest/gtest.h>

#include "tests/engine/objects/catalogues/rights_catalogue_cases.h"

namespace {

// Runs each shared check of the access rights on SQLite as a test of its own, so a failure names
// its check. The fixture opens the database and creates the tables; the check then builds its
// catalogues and fills in its rows. The dirtying of users is checked here and not in the
// PostgreSQL run.
class AccessRightsTest : public RightsCatalogueCases {
 protected:
  void SetUp() override {
    // The tables are created through the connection opened here, so this comes first.
    Open(false);
    CreateTables();
  }
};

TEST_F(AccessRightsTest, OwnRowsDecideElseTheStrongestGroupRow) { OwnRowsDecideElseTheStrongestGroupRow(); }
TEST_F(AccessRightsTest, GroupRowsAreKeptAndInherited) { GroupRowsAreKeptAndInherited(); }
TEST_F(AccessRightsTest, APathInheritsItsNearestAncestorInAnyCaseWithoutItsQuery) {
  APathInheritsItsNearestAncestorInAnyCaseWithoutItsQuery();
}
TEST_F(AccessRightsTest, ADirtyCatalogueReadsTheRowsAgain) { ADirtyCatalogueReadsTheRowsAgain(); }
TEST_F(AccessRightsTest, EqualRightsShareOneSetAndItsLabel) { EqualRightsShareOneSetAndItsLabel(); }
TEST_F(AccessRightsTest, LabelsCountOnInLettersAndOutliveAReload) { LabelsCountOnInLettersAndOutliveAReload(); }
TEST_F(AccessRightsTest, ARightsChangeDirtiesTheUsersBuiltFromRightsAndExpiresTheOthers) {
  ARightsChangeDirtiesTheUsersBuiltFromRightsAndExpiresTheOthers();
}

}  // namespace
