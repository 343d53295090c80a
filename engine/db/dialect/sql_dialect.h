// SqlDialect: what the database layer does differently per database system,
// chosen by the DBMS name the driver reports (SQL_DBMS_NAME).
//
// One row per system in one table (sql_dialect.cpp); a system the table does
// not know gets the generic row, which behaves as the engine always has. A
// row says:
// - which alias SQLSTATEs its errors get, so that the engine's tests for
//   23000 (integrity), 40001 (deadlock victim) and S1008 (cancelled) hold for
//   drivers that report those conditions otherwise. The aliases are matched
//   by GDBError::HasState; the "status" the user sees keeps the raw states.
//   Every row turns an ODBC 3 state HYxxx into its version-2 name S1xxx.
// - what statements may do on it: cancel from another thread, roll back
//   before a deadlock retry, read the server's connection id (and how).
// - how text meets the database: the engine's text is code page 1252 and
//   databases hold UTF-8, so that other tools read them correctly. A server
//   that converts gets a session statement (PostgreSQL's client encoding);
//   for a driver that passes bytes through, the layer converts itself.
// - which listed tables are the system's own, not the application's.
// - the Microsoft SQL Server, Adaptive Server Anywhere and Excel behaviours
//   that are keyed on those names.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/db/dialect/odbc_diagnostics.h"
#include "engine/foundation/text/gstr.h"

struct SqlDialect {
  // The name as SQL_DBMS_NAME reports it; compared without regard to case,
  // whole when `whole_name`, else as a part of the reported name. Empty for
  // the generic row.
  const char* dbms_name;
  bool whole_name = false;
  // Adds to `aliases` the alias states of one diagnostic record (beyond the
  // common HYxxx rule); `cancel_sent` tells that our own code cancelled the
  // statement. Null when the system reports the engine's states itself.
  void (*add_aliases)(const DiagRecord& record, bool cancel_sent, std::vector<GStr>& aliases) = nullptr;

  // A statement may be cancelled (SQLCancel) from another thread while it runs.
  bool cross_thread_cancel = false;
  // A deadlock victim's transaction must be rolled back before its statement
  // is tried again.
  bool rollback_before_deadlock_retry = false;
  // The query whose one integer column is the server's id of the
  // connection; null when the system offers none.
  const char* connection_id_query = nullptr;
  // A cancel must be sent twice (Adaptive Server Anywhere).
  bool cancel_twice = false;
  // Backslashes in string literals must be doubled (Adaptive Server Anywhere).
  bool doubled_backslashes = false;
  // A statement that checks a pooled connection before it is handed out,
  // where the driver cannot tell that the server ended the connection
  // (psqlODBC learns it only from the next call); null when the driver's
  // SQL_ATTR_CONNECTION_DEAD is enough.
  const char* liveness_probe = nullptr;
  // Connections go back to the pool under the default pooling (not Excel).
  bool pooled_by_default = false;
  // A statement every new connection runs first, before autocommit is
  // switched off; null when none is needed.
  const char* session_setup = nullptr;
  // The database stores UTF-8 and the driver passes bytes through: statement
  // texts, text parameters, text results and diagnostics are converted
  // between the engine's code page and UTF-8 by the layer.
  bool utf8_text = false;
  // The driver must know the whole length of a value supplied at execution
  // before the statement runs (its SQL_NEED_LONG_DATA_LEN is "Y"; SQLite
  // loses or refuses binary values sent in pieces otherwise): the layer
  // gathers such values and runs the statement when the last one is in.
  bool needs_long_data_length = false;
  // How an insert learns the key its autoincrement column got: a query run
  // after it on the same connection (null: none), in the INSERT's own batch
  // when `identity_in_batch`; or the INSERT returns the key column
  // (`identity_returning`).
  const char* identity_query = nullptr;
  bool identity_in_batch = false;
  bool identity_returning = false;
  // Values given for an autoincrement column need the table's identity
  // insert switched on around the INSERT (SQL Server); or the column's
  // sequence must be moved past them afterwards (PostgreSQL).
  bool identity_insert_switch = false;
  bool serial_sequence_resync = false;
  // Microsoft SQL Server: snapshot isolation through option 1227, "SET
  // DEADLOCK_PRIORITY", OUTPUT clauses and its version number.
  bool sql_server = false;
  // A table the system lists as its own (its catalog, its bookkeeping),
  // which the table directory leaves out; beyond the schemas
  // "INFORMATION_SCHEMA" and "sys", which every system's listing skips.
  // Null when the system has no others.
  bool (*is_own_table)(const GStr& schema, const GStr& name) = nullptr;
};

// Whether the table directory leaves the listed table out under `dialect`.
bool IsSystemTable(const SqlDialect& dialect, const GStr& schema, const GStr& name);

// The row for a reported DBMS name; the generic row when none matches.
const SqlDialect& FindSqlDialect(const GStr& dbms_name);

// The alias states of `records` under `dialect`, each once and none that is
// already among the records' own states.
std::vector<GStr> AliasStates(const SqlDialect& dialect, const std::vector<DiagRecord>& records,
                              bool cancel_sent);
