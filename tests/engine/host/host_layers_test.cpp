/*
 * Checks that one call to InstallEngineHostLayers fills the process-wide slots the engine's
 * accessors read, and that a second call leaves them filled. The fixture empties the eight slots
 * before and after a test, so whatever a test finds installed comes from its own call. Two slots
 * are checked for their concrete type, the others at least for not being null.
 */
#include "engine/host/host_layers.h"

#include <gtest/gtest.h>

#include "engine/core/cache/object_cache_layer.h"
#include "engine/core/dblayer/db_layer.h"
#include "engine/core/global/action_factory.h"
#include "engine/core/global/background_worker.h"
#include "engine/core/global/request_factory.h"
#include "engine/core/global/session_manager_factory.h"
#include "engine/core/session/session_initializer.h"
#include "engine/db/layer/database_layer.h"
#include "engine/objects/cache/engine_cache.h"
#include "engine/values/host/function_registry.h"

namespace {

void UninstallAll() {
  InstallDatabase(nullptr);
  InstallObjectCache(nullptr);
  InstallBackgroundWorkerFactory(nullptr);
  InstallActionFactory(nullptr);
  InstallRequestFactory(nullptr);
  InstallSessionManagerFactory(nullptr);
  InstallSessionInitializer(nullptr);
  InstallFunctionRegistry(nullptr);
}

class HostLayers : public ::testing::Test {
 protected:
  HostLayers() { UninstallAll(); }
  ~HostLayers() override { UninstallAll(); }
};

TEST_F(HostLayers, InstallsEveryLayerAHostNeedsIncludingTheSessionInitializerRunnerAndTheFunctions) {
  InstallEngineHostLayers();
  // The pointer form of dynamic_cast gives null for a layer of another type instead of throwing,
  // so a wrong layer shows up as a failed expectation.
  EXPECT_NE(dynamic_cast<DatabaseLayer*>(&Database()), nullptr);
  EXPECT_NE(dynamic_cast<EngineCache*>(ObjectCache().MakeCache().get()), nullptr) << "the engine's object cache";
  EXPECT_NE(InstalledBackgroundWorkerFactory(), nullptr);
  EXPECT_NE(InstalledActionFactory(), nullptr);
  EXPECT_NE(InstalledRequestFactory(), nullptr);
  EXPECT_NE(InstalledSessionManagerFactory(), nullptr);
  EXPECT_NE(InstalledSessionInitializer(), nullptr) << "without it a configured session initializer never runs";
  FunctionRegistry* functions = CurrentFunctionRegistry();
  // An ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(functions, nullptr);
  EXPECT_EQ(functions->ListSignatures("is_set").str(), "IS_SET(any)");

  InstallEngineHostLayers();
  EXPECT_NE(InstalledSessionInitializer(), nullptr) << "installing twice keeps the layers";
  // Compares addresses: a registry made anew while the first still exists would have another one.
  EXPECT_EQ(CurrentFunctionRegistry(), functions) << "the function library is made once";
}

}  // namespace
