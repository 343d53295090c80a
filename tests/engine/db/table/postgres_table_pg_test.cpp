// Table metadata against a real PostgreSQL server through psqlODBC: the
// foreign-key text, defaults, identity, the exact-name filter, one table
// name in two schemas, the key counter, and a view its reader may not
// select from.
#include "tests/engine/db/table/table_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/fakes/pg_cluster.h"

namespace {

// Sets up a private pair of PostgreSQL schemas for each test and checks what a loaded table
// reports about the objects in them. The owner context creates, fills and drops everything through
// Own, while the tables under test are loaded through a second context whose search_path names
// both schemas. A third context logs in as a role that may enter the first schema but was granted
// no SELECT. If no server can be reached, SetUp stops before any context exists, and TearDown has
// to cope with that.
constexpr char kDriverOptions[] = "BoolsAsChar=0;Protocol=7.4-2;";

class PostgresTableTest : public TableTest {
 protected:
  void SetUp() override {
    const int port = PgClusterPort();
    ASSERT_NE(port, 0) << PgClusterProblem();
    owner_ = ConnectionContext(env_, PgConnectionString(port, kDriverOptions), "owner");
    // Each program its own schemas: the cluster serves test programs side by side.
    schema_ = "meta_" + std::to_string(getpid());
    // Every test in this program uses the same names, so whatever an earlier run left behind is
    // dropped first.
    Own("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; DROP SCHEMA IF EXISTS " + schema_ + "_b CASCADE; CREATE SCHEMA " +
        schema_ + "; CREATE SCHEMA " + schema_ + "_b");
    // The role goes after the schemas, because PostgreSQL refuses to drop a role that still holds
    // a grant on one.
    Own("DROP ROLE IF EXISTS " + schema_ + "_reader; CREATE ROLE " + schema_ + "_reader LOGIN");
    Own("SET search_path TO " + schema_ +
        "; CREATE TABLE parent (id INTEGER PRIMARY KEY);"
        " CREATE TABLE child (id SERIAL PRIMARY KEY, parent_id INTEGER REFERENCES parent (id) ON UPDATE RESTRICT ON DELETE CASCADE,"
        " made TIMESTAMP NOT NULL DEFAULT now(), note TEXT DEFAULT NULL, _ver INTEGER);"
        " CREATE TABLE a_b (x INTEGER); CREATE TABLE axb (y INTEGER, z INTEGER);"
        " CREATE TABLE twice (id INTEGER PRIMARY KEY, first_only INTEGER);"
        " CREATE TABLE " + schema_ + "_b.twice (id INTEGER PRIMARY KEY, second_only INTEGER);"
        " CREATE VIEW hidden AS SELECT id, parent_id FROM child;"
        " GRANT USAGE ON SCHEMA " + schema_ + " TO " + schema_ + "_reader");
    // psqlODBC runs ConnSettings on each new connection. The order of the path matters: schema_
    // comes before its _b twin, so an unqualified "twice" means the table in schema_.
    const std::string path = ";ConnSettings=SET search_path TO " + schema_ + "," + schema_ + "_b;";
    UseContext(ConnectionContext(env_, PgConnectionString(port, kDriverOptions) + path, "meta"));
    reader_ = ConnectionContext(env_, PgConnectionString(port, kDriverOptions) + path + "Uid=" + schema_ + "_reader;",
                                "meta");
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp failed, and owner_ is still null if there was no
    // port.
    if (!owner_) return;
    Own("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; DROP SCHEMA IF EXISTS " + schema_ + "_b CASCADE; DROP ROLE IF EXISTS " +
        schema_ + "_reader");
  }
  void Own(const std::string& sql) {
    GDBConn conn(owner_.get());
    RunSQL(conn, sql);
    conn.Transact(GDBConn::kCommit);
  }

  refptr<GDBContext> owner_;
  refptr<GDBContext> reader_;
  std::string schema_;
};

TEST_F(PostgresTableTest, ColumnsKeysDefaultsIdentityAndTheVersionColumn) {
  refptr<GDBTable> child = Loaded("child");
  EXPECT_EQ(child->GetPrimaryKeyCount(), 1);
  EXPECT_EQ(child->GetVersionColumn(), "_ver");
  // The made column is NOT NULL in the table but shows N, since its function default lets an
  // insert leave it out.
  EXPECT_EQ(Shape(*child), "id 4 PIN, parent_id 4 FN, made 11 N, note -1 N, _ver 4 N");
  // The text carries the delete rule only; ON UPDATE RESTRICT from the table definition does not
  // appear in it.
  EXPECT_EQ(child->FindColumn("parent_id")->reference, "REFERENCES parent ( id ) ON DELETE CASCADE");
  EXPECT_EQ(child->FindColumn("made")->default_value, "now()");
  EXPECT_TRUE(child->FindColumn("note")->default_value.IsEmpty());
}

TEST_F(PostgresTableTest, TheNameIsMatchedExactlyNotAsAPattern) {
  // In a LIKE pattern the underscore matches any character, so "a_b" would also bring in y and z
  // from axb.
  EXPECT_EQ(Shape(*Loaded("a_b")), "x 4 N");
}

TEST_F(PostgresTableTest, ATableInTwoSchemasIsReadFromOneOfThem) {
  refptr<GDBTable> twice = Loaded("twice");
  EXPECT_EQ(Shape(*twice), "id 4 P, first_only 4 N");
  EXPECT_EQ(twice->GetPrimaryKeyCount(), 1) << "the other schema's key is not counted";
  EXPECT_EQ(twice->GetNextID(), 1);
}

TEST_F(PostgresTableTest, NextIDsCountOnInMemoryAfterOneQuery) {
  refptr<GDBTable> parent = Loaded("parent");
  EXPECT_EQ(parent->GetNextID(), 1);
  // The row takes the ID just handed out, so the counter's next answer of 2 does not collide with
  // it.
  Own("INSERT INTO " + schema_ + ".parent VALUES (1)");
  EXPECT_EQ(parent->GetNextID(), 2);
}

TEST_F(PostgresTableTest, AViewWithoutTheRightToSelectStillHasItsColumns) {
  {
    GDBConn conn(reader_.get());
    // Proves first that the role really is refused, with PostgreSQL's state for insufficient
    // privilege; otherwise the column check below would show nothing special.
    refptr<GDBError> refused = Exec(conn, "SELECT * FROM hidden");
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->HasState("42501"));
  }
  UseContext(reader_);
  refptr<GDBTable> hidden = Loaded("hidden");
  EXPECT_EQ(Shape(*hidden), "id 4 N, parent_id 4 N");
  EXPECT_TRUE(hidden->FindColumn("id")->updatable);
}

TEST_F(PostgresTableTest, AMissingTableLoadsWithoutColumns) {
  refptr<GDBTable> missing = Loaded("nothing_here");
  EXPECT_FALSE(missing->HasColumns());
}

}  // namespace
