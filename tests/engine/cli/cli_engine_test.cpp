/*
 * Checks that constructing a CliEngine, without starting it, installs a session initializer; the
 * installed one is cleared before and after.
 */
#include "engine/cli/cli_engine.h"

#include <gtest/gtest.h>

#include "engine/core/session/session_initializer.h"

namespace {

TEST(CliEngine, MakingItInstallsTheSessionInitializerRunner) {
  InstallSessionInitializer(nullptr);
  {
    CliEngine engine("", CliEngine::Role::kBeside);
    EXPECT_NE(InstalledSessionInitializer(), nullptr) << "the commands' sessions run the configured initializer";
  }
  InstallSessionInitializer(nullptr);
}

}  // namespace
