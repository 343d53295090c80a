/*
 * The tests check where the product keeps its registry files and that installing its policy makes
 * drive letters map to directories. The first part reads paths computed from two environment
 * variables and needs no store; the second sets up a temporary registry and calls the path mapper
 * before and after the installation. Both work on process-wide state, the environment and the path
 * map key, so each sets its starting point itself.
 */
#include "engine/foundation/registry/product_policy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/registry/path_map.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/scoped_registry.h"

namespace {

// The product's registry files, and the variables that move them: a variable
// set to nothing moves nothing; another admin file is read without drop-ins.
TEST(ProductPolicy, RegistryFilesAndTheVariablesThatMoveThem) {
  // An empty optional leaves the variable unset, and an empty string sets it to nothing; both must
  // give the standard paths. The two variables act independently, and only the config one clears
  // config_dir.
  struct Case {
    std::optional<std::string> config_variable;
    std::optional<std::string> state_variable;
    std::string config;
    std::string config_dir;
    std::string state;
  } cases[] = {
      {std::nullopt, std::nullopt, "/etc/kestro/registry.reg", "/etc/kestro/registry.d",
       "/var/lib/kestro/registry.reg"},
      {"", "", "/etc/kestro/registry.reg", "/etc/kestro/registry.d", "/var/lib/kestro/registry.reg"},
      {"/tmp/t/config.reg", std::nullopt, "/tmp/t/config.reg", "", "/var/lib/kestro/registry.reg"},
      {std::nullopt, "/tmp/t/state.reg", "/etc/kestro/registry.reg", "/etc/kestro/registry.d", "/tmp/t/state.reg"},
      {"/tmp/t/one.reg", "/tmp/t/one.reg", "/tmp/t/one.reg", "", "/tmp/t/one.reg"},
  };
  for (const Case& c : cases) {
    // Values inherited from the calling shell are removed first, or the cases without a variable
    // would depend on it.
    unsetenv("KESTRO_REGISTRY_CONFIG");
    unsetenv("KESTRO_REGISTRY_STATE");
    // Declared inside the loop, so that each case's variables end with its iteration.
    std::optional<ScopedEnv> config, state;
    if (c.config_variable) config.emplace("KESTRO_REGISTRY_CONFIG", *c.config_variable);
    if (c.state_variable) state.emplace("KESTRO_REGISTRY_STATE", *c.state_variable);
    const platform::RegistryPaths paths = ProductRegistryPaths();
    EXPECT_EQ(paths.config, c.config) << c.config;
    EXPECT_EQ(paths.config_dir, c.config_dir) << c.config;
    EXPECT_EQ(paths.state, c.state) << c.state;
  }
}

// Drive letters map through the company's PathMap key once the policy is in.
TEST(ProductPolicy, DrivesMapThroughTheCompanyPathMap) {
  ScopedRegistry registry(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\PathMap]\n"
      "\"D:\"=\"/srv/d\"\n");
  std::string out;
  platform::SetPathMapKey("");
  // The mapping must fail before the policy is installed, otherwise the later success would prove
  // nothing. Then "D:" is replaced by /srv/d and the backslashes of the rest become slashes,
  // giving /srv/d/in/a.txt.
  EXPECT_FALSE(platform::MapWindowsPath("D:\\in\\a.txt", out));
  InstallProductPolicy();
  ASSERT_TRUE(platform::MapWindowsPath("D:\\in\\a.txt", out));
  EXPECT_EQ(out, "/srv/d/in/a.txt");
}

}  // namespace
