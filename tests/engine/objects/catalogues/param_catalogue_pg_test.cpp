// The application's parameters on PostgreSQL.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include <gtest/gtest.h>

#include "tests/engine/objects/catalogues/param_catalogue_cases.h"

namespace {

class AppParametersPgTest : public ParamCatalogueCases {
 protected:
  void SetUp() override { Open(true); }
};

TEST_F(AppParametersPgTest, ReadsItsTables) {
  ATableValueReplacesTheRegistrysAndLosesTrailingBlanks();
  Sql("DROP TABLE param");
  EachIdentityReadsItsOwnSelectionElseTheDefault();
  ADirtyCatalogueReloadsOnItsNextRead();
}

}  // namespace
