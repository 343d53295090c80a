// The application's identities on SQLite.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include "tests/engine/objects/catalogues/identity_catalogue_cases.h"

#include <gtest/gtest.h>

namespace {

class IdentitiesTest : public IdentityCatalogueCases {
 protected:
  void SetUp() override {
    Open(false);
    CreateTables();
  }
};

TEST_F(IdentitiesTest, TheSameLoginAndTypeIsOneNodeAndAnotherTypeAnother) {
  TheSameLoginAndTypeIsOneNodeAndAnotherTypeAnother();
}
TEST_F(IdentitiesTest, ANullPasswordAndTypeReadEmptyAndNoGroupsListOnlyTheOwn) {
  ANullPasswordAndTypeReadEmptyAndNoGroupsListOnlyTheOwn();
}
TEST_F(IdentitiesTest, GroupsInACycleEndWithEachListedOnce) { GroupsInACycleEndWithEachListedOnce(); }
TEST_F(IdentitiesTest, ANodeOverwrittenInMemoryIsW012) { ANodeOverwrittenInMemoryIsW012(); }
TEST_F(IdentitiesTest, ZorurUsersAreCountedAndCannotBeFoundById) { ZorurUsersAreCountedAndCannotBeFoundById(); }

}  // namespace
