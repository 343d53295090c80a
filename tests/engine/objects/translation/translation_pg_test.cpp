// The translation table loaded from PostgreSQL (the cluster of the database
// tests).
#include "tests/engine/objects/translation/translation_db_fixture.h"

#include <gtest/gtest.h>

#include "tests/fakes/pg_cluster.h"

namespace {

// Runs the shared load checks on a PostgreSQL cluster, with the table created anew for each test.
class TranslationPostgresTest : public TranslationDbTest {
 protected:
  void SetUp() override {
    const int port = PgClusterPort();
    // Without a port this ends SetUp before Connect; gtest then skips the test body, and TearDown
    // drops the table only when there is a context.
    ASSERT_NE(port, 0) << PgClusterProblem();
    connection_string_ = PgConnectionString(port);
    Connect(connection_string_);
  }
};

TEST_F(TranslationPostgresTest, RowsAreLoaded) { CheckRowsAreLoaded(); }
TEST_F(TranslationPostgresTest, DataFileNodesAreOverlaid) { CheckDataFileNodesAreOverlaid(); }
TEST_F(TranslationPostgresTest, AFailedLoadKeepsTheTexts) { CheckAFailedLoadKeepsTheTexts(); }

}  // namespace
