// GDBConn: one ODBC connection of a database context.
//
// It connects on first use (GetHandle): SQLDriverConnect without a prompt
// when the context has a connection string, else SQLConnect with the
// context's data source, user and password (null for empty ones); the login
// timeout is 30 seconds. A new connection learns the context's DBMS name when
// the context does not know it yet, runs its dialect's session statement
// (PostgreSQL converts text to the engine's code page), and then switches
// autocommit off, so nothing is committed but by Transact. It keeps the bookkeeping that decides whether a COMMIT or
// ROLLBACK is needed at all, sets isolation levels, and remembers whether it
// is broken (a broken connection is never reused by its owner).
//
// Failures raise GSQLExc (with the GDBError of the call) or GFatalExc. A
// failed connect is D020 naming the data source, or "(connection string
// hidden)": the connection string, the completed string the driver hands
// back and the password reach no trace, log or error.
//
// It keeps the statements it prepared for their texts (KeptStatements),
// freed before it disconnects.
//
// A connection is used by one thread at a time and takes no lock.
#pragma once

#include <sql.h>

#include <cstdint>

#include "engine/db/connection/kept_statements.h"
#include "engine/foundation/text/gstr.h"

class GDBContext;
class GDBTransaction;

class GDBConn {
 public:
  static constexpr int kCommit = 0;
  static constexpr int kRollback = 1;

  // A missing or invalid context is D015 (GFatalExc).
  explicit GDBConn(GDBContext* context);
  // Rolls back what is open, disconnects and frees the handle; never throws.
  ~GDBConn();
  GDBConn(const GDBConn&) = delete;
  GDBConn& operator=(const GDBConn&) = delete;

  // Allocates and connects when there is no handle yet.
  void Init();
  // The handle, connected first when needed; stamps the last use with the
  // engine clock and marks the transaction active.
  SQLHDBC GetHandle();
  // The handle as it is (null before Init), without connecting or stamping.
  SQLHDBC GetRawHandle() const { return handle_; }

  // kCommit or kRollback. Sends nothing when there is no handle or nothing
  // was done since the last one; a broken connection sends no COMMIT (it
  // only forgets the work) but still sends ROLLBACK. A failure marks the
  // connection broken and raises GSQLExc.
  void Transact(int type);
  // Work done by a statement on the connection: counts toward the next
  // COMMIT or ROLLBACK.
  void AddWork(int32_t statements, int32_t rows);

  // SQLGetInfo. A failure is GSQLExc; a text longer than 1024 bytes W003.
  GStr GetInfoString(SQLUSMALLINT type);
  int32_t GetInfoInt(SQLUSMALLINT type);

  // The connection's isolation level; 0 when it cannot be read (logged).
  int32_t GetIsolation();
  // Sets a level (32 through SQL Server's option 1227); true, or GSQLExc.
  bool SetIsolation(int32_t level);
  // Sets the level of a name the context offers; no name changes nothing;
  // an unknown or unsupported name is D033 (GFatalExc).
  bool SetIsolation(const char* name);
  // The level last set on the connection; 0 when never set.
  int32_t GetIsolationSet() const { return isolation_; }

  // The DBMS name of the context, read through this connection while the
  // context does not know it.
  GStr GetDBMSName();

  // The server's number for this connection, read once by the dialect's
  // query (SQL Server "SELECT @@SPID", PostgreSQL's backend pid, ...) and
  // followed by a ROLLBACK; 0 where the dialect has none or the query
  // failed. Never raises for a database error.
  int32_t GetConnectionID();
  // Sends "SET DEADLOCK_PRIORITY <priority>" on Microsoft SQL Server; other
  // systems have no such setting and get nothing. A priority other than
  // LOW, NORMAL, HIGH or a number from -10 to 10 is refused (error log):
  // it would become part of the SQL. Database errors are dropped.
  // (These two run statements: they are defined with GDBStmt.)
  void SetDeadlockPriority(const GStr& priority);
  // The id GetConnectionID read; 0 before.
  int32_t GetServerConnectionID() const { return server_connection_id_; }

  GDBContext* GetContext() const { return context_; }
  // The transaction holding the connection; null in the pool.
  GDBTransaction* GetTransaction() const { return transaction_; }
  void SetTransaction(GDBTransaction* transaction) { transaction_ = transaction; }
  // Whether the driver says the connection to the server is lost; false
  // without a handle or when the driver cannot tell.
  bool IsDead();
  bool IsConnected() const { return connected_; }
  bool IsBroken() const { return broken_; }
  void SetBroken() { broken_ = true; }
  bool IsTransactionActive() const { return transaction_active_; }
  int32_t GetStatementCount() const { return statement_count_; }
  int32_t GetRowsAffected() const { return rows_affected_; }
  // Seconds since 1970 by the engine clock; 0 before the first GetHandle.
  int64_t GetLastUse() const { return last_use_; }
  // The prepared statements kept for their texts; freed before the
  // connection disconnects.
  KeptStatements& GetKeptStatements() { return kept_statements_; }

 private:
  void Connect();
  // The dialect's session statement, run while autocommit is still on; a
  // failure breaks the connection and raises GSQLExc.
  void RunSessionSetup();
  [[noreturn]] void ThrowConnectFailure(const char* operation, SQLRETURN rc, const GStr& source);

  GDBContext* context_;
  GDBTransaction* transaction_ = nullptr;
  SQLHDBC handle_ = SQL_NULL_HDBC;
  bool connected_ = false;
  int64_t last_use_ = 0;
  bool transaction_active_ = false;
  bool broken_ = false;
  int32_t statement_count_ = 0;
  int32_t rows_affected_ = 0;
  int32_t isolation_ = 0;
  int32_t server_connection_id_ = 0;
  KeptStatements kept_statements_;
};
