// The application's identities on PostgreSQL.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <gtest/gtest.h>

#include "tests/engine/objects/catalogues/identity_catalogue_cases.h"

namespace {

class IdentitiesPgTest : public IdentityCatalogueCases {
 protected:
  void SetUp() override {
    Open(true);
    CreateTables();
  }
};

TEST_F(IdentitiesPgTest, ReadsItsTables) {
  TheSameLoginAndTypeIsOneNodeAndAnotherTypeAnother();
  ANullPasswordAndTypeReadEmptyAndNoGroupsListOnlyTheOwn();
  GroupsInACycleEndWithEachListedOnce();
  ZorurUsersAreCountedAndCannotBeFoundById();
}

}  // namespace
