// GDBError: the record of one failed ODBC call, and the coded error it
// stands for.
//
// It holds the operation and its return code, the SQLSTATE of every
// diagnostic record (joined by ","), their native codes that are not 0
// (joined by ","), their texts (joined by line feeds), the statement's SQL
// and the context's name. It is filled once, in its constructor, and never
// changes after; its coded error is made by the first GetErrMsg and kept.
// Texts pass through the context's SecretMask first.
//
// Besides the raw states, the context's SqlDialect adds alias states
// (23505 also counts as 23000, 40P01 as 40001, ...). HasState matches raw and
// alias states; GetStatus, which the user sees as "status", shows the raw
// ones only.
//
// Counted: a statement keeps its latest error, a GSQLExc the one it reports.
// It belongs to the thread that made it until it is handed to an exception.
#pragma once

#include <sql.h>

#include "engine/foundation/errors/db_error_record.h"
#include "engine/foundation/text/gstr.h"

class GDBConn;

class GDBError : public DBErrorRecord {
 public:
  // Connection form: the diagnostics of the connection's handle as it is
  // (the environment's when it has none). Never connects, never marks broken.
  GDBError(const char* operation, SQLRETURN rc, GDBConn& conn);
  // Statement form: the diagnostics of the statement `stmt` on `conn`, whose
  // text is `sql`; `cancel_sent` when our own code cancelled it. Marks the
  // connection broken when the failure says it is (any 08xxx state, or
  // S1000 with the single native error -308).
  GDBError(const char* operation, SQLRETURN rc, GDBConn& conn, SQLHSTMT stmt, const GStr& sql, bool cancel_sent);

  GStr GetOperation() override { return operation_; }
  GStr GetStatus() override { return states_; }
  GStr GetNativeErrors() override { return native_errors_; }
  GStr GetLastSql() override { return last_sql_; }
  GStr GetContext() override { return context_; }
  GStr GetMessageText() override { return message_; }
  // D032 for 40001, else D024 for 23000, else D035 for S1008, else D019;
  // D031 whenever a native code is -297, at most -50000 or at least 50000.
  // D024 names the "table" an INSERT, UPDATE or DELETE in the SQL wrote.
  refptr<GErrMsg> GetErrMsg() override;
  // Whether a state begins with one of the patterns ("08", "23000 S1008";
  // separated by runs of blanks, ",", ";" or "*").
  bool HasState(const char* patterns) override;

  SQLRETURN GetReturnCode() const { return rc_; }
  // The alias states, joined by ","; empty when there are none.
  const GStr& GetAliasStates() const { return alias_states_; }

 private:
  GDBError(const char* operation, SQLRETURN rc, GDBConn& conn, const GStr& sql);
  void Init(GDBConn& conn, SQLRETURN rc, SQLHDBC dbc, SQLHSTMT stmt, bool cancel_sent);

  GStr operation_;
  SQLRETURN rc_ = SQL_SUCCESS;
  GStr states_;
  GStr alias_states_;
  GStr native_errors_;
  GStr last_sql_;
  GStr context_;
  GStr message_;
  refptr<GErrMsg> error_;
};
