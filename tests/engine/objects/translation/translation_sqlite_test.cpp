// The translation table loaded from SQLite through unixODBC.
#include "tests/engine/objects/translation/translation_db_fixture.h"

#include <gtest/gtest.h>

namespace {

// Runs the shared load checks through unixODBC on an SQLite file in the fixture's directory. SetUp
// connects and creates the empty table; each check inserts its own rows before loading.
class TranslationSqliteTest : public TranslationDbTest {
 protected:
  void SetUp() override {
    connection_string_ = SqliteConnectionString(dir_ / "translation.db");
    Connect(connection_string_);
  }
};

TEST_F(TranslationSqliteTest, RowsAreLoaded) { CheckRowsAreLoaded(); }
TEST_F(TranslationSqliteTest, DataFileNodesAreOverlaid) { CheckDataFileNodesAreOverlaid(); }
TEST_F(TranslationSqliteTest, AFailedLoadKeepsTheTexts) { CheckAFailedLoadKeepsTheTexts(); }

}  // namespace
