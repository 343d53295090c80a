// The application's parameters on SQLite, and their registry values.
// The engine's BOOL first: unixODBC's headers define BOOL only when it is
// not defined yet.
#include "engine/core/ecb/extension_control_block.h"

#include "tests/engine/objects/catalogues/param_catalogue_cases.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "engine/foundation/errors/gfatalexc.h"

namespace {

// Runs the shared parameter cases on SQLite, one test each with a database of its own. The other
// tests load without tables and so see the registry alone: they add values to the fixture's key
// first, then load, and check how expandable strings are read and how an unsupported type is
// refused.
class AppParametersTest : public ParamCatalogueCases {
 protected:
  void SetUp() override { Open(false); }
};

TEST_F(AppParametersTest, ATableValueReplacesTheRegistrysAndLosesTrailingBlanks) {
  ATableValueReplacesTheRegistrysAndLosesTrailingBlanks();
}
TEST_F(AppParametersTest, EachIdentityReadsItsOwnSelectionElseTheDefault) {
  EachIdentityReadsItsOwnSelectionElseTheDefault();
}
TEST_F(AppParametersTest, ADirtyCatalogueReloadsOnItsNextRead) { ADirtyCatalogueReloadsOnItsNextRead(); }

TEST_F(AppParametersTest, RegistryValuesWithoutTablesAndExpandableStrings) {
  // Set before the load and removed only after the last check, so the name is defined whenever the
  // expansion takes place.
  setenv("KESTRO_PARAM_TEST_DIR", "/srv/app", 1);
  {
    GRegKey key(HKEY_LOCAL_MACHINE, (std::string(kKey) + "\\Param").c_str(), true);
    ASSERT_TRUE(key.IsOpen());
    // Only a defined name between two percent signs is replaced; an unknown one and the lone sign
    // after 100 stay as written.
    ASSERT_TRUE(key.SetString("upload_dir", "%KESTRO_PARAM_TEST_DIR%/in %UNSET_KESTRO_NAME% 100%", REG_EXPAND_SZ));
    ASSERT_TRUE(key.SetString("long", ("%KESTRO_PARAM_TEST_DIR%" + std::string(5000, 'x')).c_str(), REG_EXPAND_SZ));
  }
  const refptr<ParamCatalogue> params = Loaded(false, false);
  EXPECT_EQ(Value(*params, "servername"), "registry");
  EXPECT_EQ(Value(*params, "upload_dir"), "/srv/app/in %UNSET_KESTRO_NAME% 100%");
  // Expanded, the value would be 8 + 5000 = 5008 characters; it is cut to 4095 without an error.
  EXPECT_EQ(Value(*params, "long").size(), 4095u);
  EXPECT_EQ(Value(*params, "querylog_min_duration"), "250");
  unsetenv("KESTRO_PARAM_TEST_DIR");
}

TEST_F(AppParametersTest, AValueOfAnotherTypeIsC004NamingItsFullPath) {
  {
    GRegKey key(HKEY_LOCAL_MACHINE, (std::string(kKey) + "\\Param").c_str(), true);
    ASSERT_TRUE(key.SetString("blob", "ab", REG_BINARY));
  }
  try {
    // The load alone must raise, before any parameter is asked for.
    Loaded(false, false);
    ADD_FAILURE() << "nothing raised";
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    EXPECT_EQ(owned->GetError()->GetCode(), "C004");
    EXPECT_EQ(Attr(owned->GetError(), "name"), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\app\\Param\\blob");
  }
}

}  // namespace
