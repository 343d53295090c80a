// The group and rights functions on an application whose tables live on
// PostgreSQL.
#include "tests/engine/funcs/identities/identity_tables.h"

namespace {

class IdentityFunctionsPg : public IdentityTables {
 protected:
  void SetUp() override {
    UsePostgres();
    MakeTables();
    StartEngine();
  }
};

TEST_F(IdentityFunctionsPg, GroupsMembersAndRights) {
  GroupsAndMembers();
  PathAccess();
  RightsHash();
}

}  // namespace
