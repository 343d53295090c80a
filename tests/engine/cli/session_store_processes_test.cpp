// The session store across processes on one SQLite file: the sessions a
// killed engine made are listed by another instance, with the scope
// variables it had collected.
#include "tests/engine/cli/session_store_processes.h"

#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"
#include "tests/engine/db/pool/pool_fixture.h"

namespace {

TEST_F(SessionStoreProcesses, OnOneSqliteFileAnotherInstanceShowsTheSessionsOfAKilledOne) {
  const std::string database = dir_ / "sessions.db";
  {
    GDBEnv env;
    const refptr<GDBContext> context = ConnectionContext(env, SqliteConnectionString(database));
    GDBConn conn(context.get());
    RunSQL(conn, "CREATE TABLE session (session_id CHAR(15) PRIMARY KEY, created TIMESTAMP, last_used TIMESTAMP, "
                 "identity_id INTEGER, session_data BLOB)");
    conn.Transact(GDBConn::kCommit);
  }
  const std::string source = SourceName();
  AddTestDataSource(source, "Driver=SQLite3\nDatabase=" + database + "\nTimeout=5000\n");
  MakeKillAndView(source);
}

}  // namespace
