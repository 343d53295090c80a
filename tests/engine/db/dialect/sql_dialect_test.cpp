/*
 * Checks the table of database systems through FindSqlDialect, which turns the name a driver
 * reports into one row of settings. The other tests start from such a row: they read its flags and
 * queries, pass it to IsSystemTable to sort out a system's own tables, and pass it to AliasStates
 * to translate SQL states. A name without a row of its own, here Oracle, gets the generic row.
 */
#include "engine/db/dialect/sql_dialect.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The generic row has an empty name, so an empty string in the table below means that no system
// matched.
std::string NameOf(const char* reported) { return FindSqlDialect(GStr(reported)).dbms_name; }

TEST(SqlDialect, TheReportedDbmsNameChoosesTheRow) {
  const struct {
    const char* reported;
    const char* row;
  } cases[] = {
      {"PostgreSQL", "PostgreSQL"},
      {"postgresql", "PostgreSQL"},
      {"SQLite", "SQLite"},
      {"Microsoft SQL Server", "Microsoft SQL Server"},
      {"Adaptive Server Anywhere", "Adaptive Server Anywhere"},
      {"Sybase Adaptive Server Anywhere 9", "Adaptive Server Anywhere"},
      {"EXCEL", "EXCEL"},
      {"excel", "EXCEL"},
      {"EXCEL 2000", ""},  // the Excel row takes the whole name only
      {"Oracle", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NameOf(c.reported), c.row) << c.reported;
}

TEST(SqlDialect, StatementFlagsPerSystem) {
  const SqlDialect& postgres = FindSqlDialect(GStr("PostgreSQL"));
  const SqlDialect& sqlite = FindSqlDialect(GStr("SQLite"));
  const SqlDialect& sql_server = FindSqlDialect(GStr("Microsoft SQL Server"));
  const SqlDialect& anywhere = FindSqlDialect(GStr("Adaptive Server Anywhere"));
  const SqlDialect& excel = FindSqlDialect(GStr("EXCEL"));
  const SqlDialect& generic = FindSqlDialect(GStr("Oracle"));

  EXPECT_TRUE(postgres.cross_thread_cancel);
  EXPECT_FALSE(sqlite.cross_thread_cancel);
  EXPECT_TRUE(generic.cross_thread_cancel);
  // PostgreSQL refuses further work in a failed transaction until it is rolled back, so a retry
  // needs the rollback first. SQL Server has already rolled back the transaction of a deadlock
  // victim.
  EXPECT_TRUE(postgres.rollback_before_deadlock_retry);
  EXPECT_TRUE(sqlite.rollback_before_deadlock_retry);
  EXPECT_FALSE(sql_server.rollback_before_deadlock_retry);

  EXPECT_STREQ(sql_server.connection_id_query, "SELECT @@SPID");
  EXPECT_STREQ(anywhere.connection_id_query, "SELECT connection_property('number')");
  EXPECT_STREQ(postgres.connection_id_query, "SELECT pg_backend_pid()");
  // A system without such a query has null here, not an empty string, so code that uses the field
  // must test it first.
  EXPECT_EQ(sqlite.connection_id_query, nullptr);
  EXPECT_EQ(generic.connection_id_query, nullptr);

  EXPECT_TRUE(anywhere.cancel_twice && anywhere.doubled_backslashes);
  EXPECT_FALSE(postgres.cancel_twice || postgres.doubled_backslashes);
  EXPECT_FALSE(excel.pooled_by_default);
  EXPECT_TRUE(generic.pooled_by_default && sqlite.pooled_by_default);
  EXPECT_TRUE(sql_server.sql_server);
  EXPECT_FALSE(generic.sql_server || postgres.sql_server);
}

TEST(SqlDialect, TheTableListingSkipsEachSystemsOwnTables) {
  const struct {
    const char* system;
    const char* schema;
    const char* name;
    bool skipped;
  } cases[] = {
      {"Oracle", "INFORMATION_SCHEMA", "TABLES", true},
      {"Oracle", "sys", "objects", true},
      {"Oracle", "SYS", "objects", false},  // the schemas compare exactly
      {"Oracle", "dbo", "orders", false},
      {"Adaptive Server Anywhere", "dbo", "orders", true},
      {"PostgreSQL", "information_schema", "tables", true},
      {"PostgreSQL", "pg_catalog", "pg_class", true},
      {"PostgreSQL", "public", "orders", false},
      {"SQLite", "", "sqlite_sequence", true},
      {"SQLite", "", "SQLITE_STAT1", true},
      {"SQLite", "", "sqlite", false},
      {"SQLite", "", "my_sqlite_notes", false},
  };
  // The same schema can count differently per system: dbo holds ordinary tables under the generic
  // row but is skipped for Adaptive Server Anywhere. For SQLite the name decides, by the prefix
  // sqlite_ in any case, so sqlite and my_sqlite_notes stay listed.
  for (const auto& c : cases) {
    EXPECT_EQ(IsSystemTable(FindSqlDialect(GStr(c.system)), GStr(c.schema), GStr(c.name)), c.skipped)
        << c.system << " " << c.schema << "." << c.name;
  }
}

TEST(SqlDialect, AliasesComeOnceAndNeverRepeatARawState) {
  const SqlDialect& postgres = FindSqlDialect(GStr("PostgreSQL"));
  const std::vector<DiagRecord> records = {
      {GStr("23505"), 1, GStr("dup")}, {GStr("23503"), 1, GStr("fk")}, {GStr("HY000"), 0, GStr("x")},
      {GStr("S1000"), 0, GStr("already the version-2 state")}};
  // Both 23505 and 23503 translate to 23000, which is listed once. HY000 would give S1000, but the
  // last record already carries that state, so it is left out.
  const std::vector<GStr> aliases = AliasStates(postgres, records, false);
  EXPECT_EQ(aliases, std::vector<GStr>{GStr("23000")});
}

}  // namespace
