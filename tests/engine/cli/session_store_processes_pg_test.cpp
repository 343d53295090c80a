// The session store across processes on one PostgreSQL database: the
// sessions a killed engine made are listed by another instance, with the
// scope variables it had collected.
#include "tests/engine/cli/session_store_processes.h"

#include "engine/db/connection/gdbenv.h"
#include "tests/engine/db/layer/pg_schema.h"

namespace {

TEST_F(SessionStoreProcesses, OnPostgresAnotherInstanceShowsTheSessionsOfAKilledOne) {
  const int port = PgClusterPort();
  ASSERT_NE(port, 0) << PgClusterProblem();
  GDBEnv env;
  PgSchema schema(env, port, "processes");
  schema.Own("CREATE TABLE session (session_id CHAR(15) PRIMARY KEY, created TIMESTAMP, last_used TIMESTAMP, "
             "identity_id INTEGER, session_data BYTEA)");
  const std::string source = SourceName();
  AddTestDataSource(source, "Driver=PostgreSQL\nServername=127.0.0.1\nPort=" + std::to_string(port) +
                                "\nDatabase=postgres\nUsername=postgres\nBoolsAsChar=0\nProtocol=7.4-2\n"
                                "ConnSettings=SET search_path TO " + schema.GetName() + "\n");
  MakeKillAndView(source);
}

}  // namespace
