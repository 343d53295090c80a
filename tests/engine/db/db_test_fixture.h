// What the database layer's tests share: an engine with its error log in a
// file and a recording tracer, an ODBC environment over a scripted or a real
// driver, contexts from connection strings, and statements run through the
// environment's api the way the statement layer runs them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"
#include "engine/db/connection/gdberror.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/fakes/fake_odbc.h"
#include "tests/fakes/fake_tracer.h"

class DbTest : public ErrorTestFixture {
 protected:
  // Every trace scope, argument text and line, one per entry.
  std::string TraceText() const {
    std::string text;
    for (const GStr& scope : tracer_.scopes) text += scope.str() + "\n";
    for (const GStr& line : tracer_.lines) text += line.str() + "\n";
    return text;
  }

  FakeTracer tracer_;
  ScopedTracer use_tracer_{tracer_};
};

// A context made from a connection string.
inline refptr<GDBContext> ConnectionContext(GDBEnv& env, const std::string& connection_string,
                                            const char* name = "test") {
  return new GDBContext(env, GStr(), name, connection_string.c_str(), true);
}

// Runs `sql` on `conn` through its environment's api; the statement form of
// GDBError when it fails, else null.
inline refptr<GDBError> Exec(GDBConn& conn, const std::string& sql, bool cancel_sent = false) {
  odbc::Api& api = conn.GetContext()->GetEnv().Api();
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(api.AllocHandle(SQL_HANDLE_STMT, conn.GetHandle(), &stmt))) {
    ADD_FAILURE() << "no statement handle";
    return nullptr;
  }
  const SQLRETURN rc = api.ExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  refptr<GDBError> error;
  if (!SQL_SUCCEEDED(rc)) error = new GDBError("SQLExecDirect", rc, conn, stmt, GStr(sql.c_str()), cancel_sent);
  conn.AddWork(1, 0);
  api.FreeHandle(SQL_HANDLE_STMT, stmt);
  return error;
}

// Runs `action`, which must raise an engine exception of class E; returns it.
template <class E, class Action>
std::unique_ptr<E> Raised(Action action) {
  try {
    action();
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> owned(raised);
    if constexpr (std::is_same_v<E, GFatalExc>) {
      return owned;
    } else if (E* wanted = dynamic_cast<E*>(raised)) {
      owned.release();
      return std::unique_ptr<E>(wanted);
    }
    ADD_FAILURE() << "raised " << ExceptionClassName(*raised).c_str() << ": " << raised->GetText().c_str();
    return nullptr;
  }
  ADD_FAILURE() << "nothing raised";
  return nullptr;
}

// The text of an attribute of a coded error; "<unset>" when it has none.
inline std::string Attr(const refptr<GErrMsg>& error, const char* name) {
  const ErrorAttribute* attribute = error->Attributes().Find(name);
  return attribute ? attribute->text.str() : "<unset>";
}
