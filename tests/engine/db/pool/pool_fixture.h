// A context of the registry on a real database file, through a private ODBC
// data source: its limit and hooks are the test's.
#pragma once

#include <string>
#include <unistd.h>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"
#include "engine/db/statement/gdbstmt.h"
#include "tests/engine/db/db_test_fixture.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/scoped_registry.h"
#include "tests/fakes/temp_dir.h"

inline constexpr char kPoolContextsKey[] = "SOFTWARE\\Tuvik Software\\Strovane\\pool\\Database Contexts";

// The registry subkey of context `name` with `values` (.reg value lines).
inline std::string PoolContextKey(const std::string& name, const std::string& values) {
  return "[HKEY_LOCAL_MACHINE\\" + std::string(kPoolContextsKey) + "\\" + name + "]\n" + values;
}

// Registers a data source on `attributes` under a name of its own.
inline std::string NewDataSource(const std::string& attributes) {
  static int made = 0;
  const std::string name = "kestro_pool_" + std::to_string(getpid()) + "_" + std::to_string(++made);
  AddTestDataSource(name, attributes);
  return name;
}

inline refptr<GDBContext> RegistryContext(GDBEnv& env, const char* name) {
  return new GDBContext(env, GStr(kPoolContextsKey), name, nullptr, true);
}

// The first column of the first row of `sql` as text ("" without a row).
inline std::string ScalarOf(GDBConn& conn, const std::string& sql) {
  GDBStmt stmt(conn);
  stmt.ExecDirect(GStr(sql.c_str()));
  if (stmt.Fetch() != 1) return std::string();
  return stmt.ReadData(1, SQL_VARCHAR, 0)->GetString();
}

// Runs `sql` on `conn`.
inline void RunSQL(GDBConn& conn, const std::string& sql) {
  GDBStmt stmt(conn);
  stmt.ExecDirect(GStr(sql.c_str()));
}
