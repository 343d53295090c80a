// The session store's table on a real PostgreSQL server: data around the
// size where it is read in pieces comes back whole, and the server name
// filter of a process that names itself.
#include "tests/engine/db/layer/session_store_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/db/layer/pg_schema.h"

namespace {

class SessionStorePostgres : public SessionTableTest {
 protected:
  // The schema comes first because the context's connection string is taken from it. A failed
  // assertion here also keeps the test body from running without a server.
  void SetUp() override {
    const int port = PgClusterPort();
    ASSERT_NE(port, 0) << PgClusterProblem();
    schema_ = std::make_unique<PgSchema>(env_, port, "sessions");
    UseContext(ConnectionContext(env_, schema_->ConnectionString(), "pg"));
  }

  // A member of the derived class is destroyed before those of its base, so env_ still exists when
  // the schema's destructor connects to drop it.
  std::unique_ptr<PgSchema> schema_;
};

TEST_F(SessionStorePostgres, DataAroundThePieceSizeComesBackWholeAndTheServerNameFilters) {
  CreateTable(true, "BYTEA");
  auto alpha = Store(2, "alpha");
  const std::vector<size_t> sizes = {32766, 32767, 200000};
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Five letters, nine zeros and one digit fill the CHAR(15) key exactly, so PostgreSQL adds no
    // padding blanks and the ids read back compare equal.
    const std::string id = "alpha" + std::string(9, '0') + std::to_string(i);
    alpha->Insert(id, 1790000000, 0, Blob(sizes[i], static_cast<int>(i)));
  }
  Store(2, "beta")->Insert("beta00000000000", 1790000000, 0, "b");
  // This row leaves servername null, and alpha must still read it: its three rows and this one
  // make four, while beta's row stays hidden.
  Run("INSERT INTO session (session_id, created, session_data) VALUES ('shared000000000', '2026-12-10 10:00:00', 's')");
  const auto rows = ReadAll(*alpha);
  ASSERT_EQ(rows.size(), sizes.size() + 1);
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string& data = rows.at("alpha" + std::string(9, '0') + std::to_string(i));
    EXPECT_EQ(data.size(), sizes[i]);
    EXPECT_TRUE(data == Blob(sizes[i], static_cast<int>(i)));
  }
  EXPECT_EQ(rows.at("shared000000000"), "s");
  auto updates = alpha->BeginUpdates();
  EXPECT_TRUE(updates->Update("alpha0000000000", 1790000060, Blob(50000, 9)));
  // An id without a row is reported as false and does not spoil the transaction, since the update
  // before it still commits.
  EXPECT_FALSE(updates->Update("zzzzzzzzzzzzzzz", 1790000060, "x"));
  updates->Commit();
  updates.reset();
  EXPECT_TRUE(ReadAll(*alpha).at("alpha0000000000") == Blob(50000, 9));
  // The update moved alpha0000000000 to +60, past the limit of +30, so the other two alpha rows
  // and beta's go, and that row and the shared one remain.
  EXPECT_EQ(alpha->DeleteUnusedSince(1790000000 + 30), 3)
      << "of every server; not the one used at +60, nor a newer one";
  EXPECT_EQ(ReadAll(*alpha).size(), 2u);
}

}  // namespace
