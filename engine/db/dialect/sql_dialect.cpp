#include "engine/db/dialect/sql_dialect.h"

#include <algorithm>
#include <iterator>

namespace {

// PostgreSQL passes the server's SQLSTATEs through.
void PostgreSqlAliases(const DiagRecord& record, bool cancel_sent, std::vector<GStr>& aliases) {
  const GStr& state = record.state;
  if (state.Left(2) == "23") {
    aliases.push_back(GStr("23000"));  // unique, foreign key, not null, check
  } else if (state == "40P01") {
    aliases.push_back(GStr("40001"));  // deadlock detected
  } else if (state == "57014") {
    // "canceling statement": our cancel, or the statement timeout.
    aliases.push_back(GStr(cancel_sent ? "S1008" : "S1T00"));
  }
}

// The SQLite driver reports every failure as S1000 with SQLite's result code
// as the native code.
void SqliteAliases(const DiagRecord& record, bool, std::vector<GStr>& aliases) {
  switch (record.native) {
    case 19: aliases.push_back(GStr("23000")); break;  // SQLITE_CONSTRAINT
    case 5:                                            // SQLITE_BUSY
    case 6: aliases.push_back(GStr("40001")); break;   // SQLITE_LOCKED
    case 9: aliases.push_back(GStr("S1008")); break;   // SQLITE_INTERRUPT
    default: break;
  }
}

// Adaptive Server Anywhere keeps its catalog under "dbo".
bool AsaOwnTable(const GStr& schema, const GStr&) { return schema == "dbo"; }

// PostgreSQL's catalog schemas, in the lower case it spells them.
bool PostgreSqlOwnTable(const GStr& schema, const GStr&) {
  return schema == "information_schema" || schema == "pg_catalog";
}

// SQLite reserves every name that begins with "sqlite_" (sqlite_sequence,
// sqlite_stat1, ...), in any case.
bool SqliteOwnTable(const GStr&, const GStr& name) { return name.Left(7).CompareNoCase("sqlite_") == 0; }

constexpr SqlDialect kGeneric = {.dbms_name = "",
                                 .cross_thread_cancel = true,
                                 .pooled_by_default = true,
                                 .identity_query = "SELECT @@IDENTITY",
                                 .identity_insert_switch = true};

constexpr SqlDialect kDialects[] = {
    {.dbms_name = "Microsoft SQL Server",
     .cross_thread_cancel = true,
     .connection_id_query = "SELECT @@SPID",
     .pooled_by_default = true,
     .identity_query = "SELECT SCOPE_IDENTITY()",
     .identity_in_batch = true,
     .identity_insert_switch = true,
     .sql_server = true},
    {.dbms_name = "Adaptive Server Anywhere",
     .cross_thread_cancel = true,
     .connection_id_query = "SELECT connection_property('number')",
     .cancel_twice = true,
     .doubled_backslashes = true,
     .pooled_by_default = true,
     .is_own_table = AsaOwnTable},
    {.dbms_name = "EXCEL", .whole_name = true, .cross_thread_cancel = true},
    {.dbms_name = "PostgreSQL",
     .add_aliases = PostgreSqlAliases,
     .cross_thread_cancel = true,
     .rollback_before_deadlock_retry = true,
     .connection_id_query = "SELECT pg_backend_pid()",
     .liveness_probe = "SELECT 1",
     .pooled_by_default = true,
     // The server converts between the engine's code page and the database's
     // encoding; a SET inside a transaction would be undone by its rollback.
     .session_setup = "SET client_encoding TO 'WIN1252'",
     .identity_returning = true,
     .serial_sequence_resync = true,
     .is_own_table = PostgreSqlOwnTable},
    // The driver's SQLCancel closes the running statement from the cancelling
    // thread without a lock: never cancel across threads; the busy timeout
    // ends a blocked statement instead.
    {.dbms_name = "SQLite",
     .add_aliases = SqliteAliases,
     .rollback_before_deadlock_retry = true,
     .pooled_by_default = true,
     .utf8_text = true,
     .needs_long_data_length = true,
     .identity_query = "SELECT last_insert_rowid()",
     .is_own_table = SqliteOwnTable},
};

bool NameMatches(const SqlDialect& dialect, const GStr& reported) {
  GStr upper_reported = reported;
  upper_reported.MakeUpper();
  GStr upper_name(dialect.dbms_name);
  upper_name.MakeUpper();
  return dialect.whole_name ? upper_reported == upper_name : upper_reported.Find(upper_name) >= 0;
}

}  // namespace

const SqlDialect& FindSqlDialect(const GStr& dbms_name) {
  if (dbms_name.IsEmpty()) return kGeneric;
  auto found = std::find_if(std::begin(kDialects), std::end(kDialects),
                            [&](const SqlDialect& dialect) { return NameMatches(dialect, dbms_name); });
  return found == std::end(kDialects) ? kGeneric : *found;
}

std::vector<GStr> AliasStates(const SqlDialect& dialect, const std::vector<DiagRecord>& records,
                              bool cancel_sent) {
  std::vector<GStr> candidates;
  for (const DiagRecord& record : records) {
    if (record.state.Left(2) == "HY") candidates.push_back("S1" + record.state.Mid(2));
    if (dialect.add_aliases) dialect.add_aliases(record, cancel_sent, candidates);
  }
  std::vector<GStr> aliases;
  for (const GStr& alias : candidates) {
    const bool own = std::any_of(records.begin(), records.end(),
                                 [&](const DiagRecord& record) { return record.state == alias; });
    if (!own && std::find(aliases.begin(), aliases.end(), alias) == aliases.end()) aliases.push_back(alias);
  }
  return aliases;
}

bool IsSystemTable(const SqlDialect& dialect, const GStr& schema, const GStr& name) {
  if (schema == "INFORMATION_SCHEMA" || schema == "sys") return true;
  return dialect.is_own_table != nullptr && dialect.is_own_table(schema, name);
}
