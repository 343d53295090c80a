// Access rights on PostgreSQL.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <gtest/gtest.h>

#include "tests/engine/objects/catalogues/rights_catalogue_cases.h"

namespace {

class AccessRightsPgTest : public RightsCatalogueCases {
 protected:
  void SetUp() override {
    Open(true);
    CreateTables();
  }
};

TEST_F(AccessRightsPgTest, ReadsItsTables) {
  OwnRowsDecideElseTheStrongestGroupRow();
  APathInheritsItsNearestAncestorInAnyCaseWithoutItsQuery();
  GroupRowsAreKeptAndInherited();
  ADirtyCatalogueReadsTheRowsAgain();
  EqualRightsShareOneSetAndItsLabel();
  LabelsCountOnInLettersAndOutliveAReload();
}

}  // namespace
