/*
 * Checks that Database() makes neither an environment nor a context until ScopedDatabase installs
 * a layer, and that this layer is gone again after the scope.
 */
#include <gtest/gtest.h>

#include "engine/core/dblayer/db_layer.h"
#include "tests/fakes/fake_database.h"

namespace {

TEST(DBLayerSeam, WithoutADatabaseLayerThereIsNoEnvironmentAndNoContext) {
  EXPECT_EQ(Database().MakeEnv(), nullptr);
  EXPECT_EQ(Database().MakeContext(nullptr, GStr("x"), "main", nullptr, true), nullptr);
}

TEST(DBLayerSeam, AnInstalledLayerServesUntilItIsRemoved) {
  FakeDatabase database;
  {
    ScopedDatabase use(database);
    EXPECT_EQ(&Database(), &database);
    EXPECT_NE(Database().MakeEnv(), nullptr);
  }
  EXPECT_NE(&Database(), &database);
}

}  // namespace
