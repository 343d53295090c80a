// The session store's table over a real SQLite file: data of every length
// around the size where it is read in pieces, rows updated, deleted and
// purged by their last use, the server name filter, and the statements as
// written (every value bound).
#include "tests/engine/db/layer/session_store_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SessionStoreSqlite : public SessionTableTest {
 protected:
  void SetUp() override { UseContext(ConnectionContext(env_, SqliteConnectionString(dir_ / "session.db"), "test")); }
  std::string Query(const std::string& sql) {
    GDBConn conn(context_.get());
    return ScalarOf(conn, sql);
  }
};

TEST_F(SessionStoreSqlite, DataOfAnyLengthComesBackWhole) {
  // Arguments choose a table without the server name column and the type of the data column.
  CreateTable(false, "BLOB");
  auto store = Store(1);
  // The neighbours 32766 and 32767 would show a slip of one byte at the edge of a piece, and
  // 200000 needs many pieces.
  const std::vector<size_t> sizes = {1, 4096, 32766, 32767, 200000};
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Pads the number with zeros to an id of 15 characters, such as "id" followed by 12 zeros and
    // "0". Ids then sort in the order of insertion, which the loop over the sorted map below
    // relies on to match each row with sizes[i].
    store->Insert("id" + std::string(13 - std::to_string(i).size(), '0') + std::to_string(i), 1790000000, 7,
                  Blob(sizes[i], static_cast<int>(i)));
  }
  const auto rows = ReadAll(*store);
  ASSERT_EQ(rows.size(), sizes.size());
  size_t i = 0;
  for (const auto& [id, data] : rows) {
    EXPECT_EQ(data.size(), sizes[i]) << id;
    EXPECT_TRUE(data == Blob(sizes[i], static_cast<int>(i))) << id;
    ++i;
  }
  // Any row will do, since all were inserted with the same identity and creation time.
  EXPECT_EQ(Query("SELECT identity_id FROM session LIMIT 1"), "7");
  EXPECT_EQ(Query("SELECT created FROM session LIMIT 1"), SessionTable::TimeText(1790000000).str());
}

TEST_F(SessionStoreSqlite, UpdatesRewriteTheirRowAndTellAMissingOne) {
  CreateTable(false, "BLOB");
  auto store = Store(1);
  store->Insert("aaaaaaaaaaaaaaa", 1790000000, 0, "first");
  auto updates = store->BeginUpdates();
  EXPECT_TRUE(updates->Update("aaaaaaaaaaaaaaa", 1790000090, Blob(70000, 3)));
  // An unknown id is reported as false and does not spoil the batch: the update before it is still
  // committed.
  EXPECT_FALSE(updates->Update("zzzzzzzzzzzzzzz", 1790000090, "gone"));
  updates->Commit();
  // Destroyed after its commit and before the table is read, so the reads below run with no update
  // batch open.
  updates.reset();
  EXPECT_TRUE(ReadAll(*store).at("aaaaaaaaaaaaaaa") == Blob(70000, 3));
  EXPECT_EQ(Query("SELECT last_used FROM session"), SessionTable::TimeText(1790000090).str());
  const std::string update =
      "UPDATE \"session\" SET  \"last_used\" = ?,      \"session_data\" = ? WHERE \"session_id\" = ?";
  EXPECT_NE(TraceText().find(update), std::string::npos);
}

TEST_F(SessionStoreSqlite, RowsAreDeletedByIdAndPurgedByTheirLastUse) {
  CreateTable(false, "BLOB");
  auto store = Store(1);
  // The cut-off used below is now - 3600. Two rows start out older than that, but "used" is
  // updated to now - 600 and survives, so only "old" is purged.
  const int64_t now = 1790000000;
  store->Insert("old000000000000", now - 7200, 0, "a");
  store->Insert("used00000000000", now - 7200, 0, "b");
  store->Insert("new000000000000", now - 60, 0, "c");
  store->Insert("doomed000000000", now - 60, 0, "d");
  auto updates = store->BeginUpdates();
  updates->Update("used00000000000", now - 600, "b2");
  updates->Commit();
  updates.reset();
  // Returns the number of rows really deleted: one of the two ids exists. An empty list is allowed
  // and gives 0.
  EXPECT_EQ(store->Delete({"doomed000000000", "nosuch000000000"}), 1);
  EXPECT_EQ(store->Delete({}), 0);
  EXPECT_EQ(store->DeleteUnusedSince(now - 3600), 1);
  const auto rows = ReadAll(*store);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.count("used00000000000"), 1u) << "created long ago, used lately";
  EXPECT_EQ(rows.count("new000000000000"), 1u);
}

TEST_F(SessionStoreSqlite, WithAServerNameAProcessReadsItsOwnRowsAndThoseOfNone) {
  CreateTable(true, "BLOB");
  Store(2, "alpha")->Insert("alpha0000000000", 1790000000, 0, "a");
  Store(2, "beta")->Insert("beta00000000000", 1790000000, 0, "b");
  // No server name is given, so it is NULL and the row is open to every process. The data x'73' is
  // the single byte "s".
  Run("INSERT INTO session (session_id, created, session_data) VALUES ('shared000000000', '2026-12-10 10:00:00', x'73')");
  // Without data the column is NULL, which ReadAll shows as "<null>" and so keeps apart from empty
  // data.
  Run("INSERT INTO session (session_id, created) VALUES ('empty0000000000', '2026-12-10 10:00:00')");
  const auto rows = ReadAll(*Store(2, "alpha"));
  // Alpha sees its own row and the two without a name, but not beta's. The map sorts by id, so the
  // order of reading plays no part.
  EXPECT_EQ(rows, (std::map<std::string, std::string>{
                      {"alpha0000000000", "a"}, {"empty0000000000", "<null>"}, {"shared000000000", "s"}}));
  EXPECT_EQ(Query("SELECT servername FROM session WHERE session_id = 'beta00000000000'"), "beta");
}

}  // namespace
