// The catalogues' tests on a real database through unixODBC: a SQLite file
// of the test, or a fresh schema on the PostgreSQL cluster of the run.
// Every statement a catalogue opens on "the default context" runs on the
// fixture's one connection, as the statement of an engine thread would.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/db/statement/db_stmt_transaction.h"
#include "tests/engine/db/pool/pool_fixture.h"
#include "tests/engine/objects/cache/cache_test_fixture.h"
#include "tests/fakes/fake_db_thread.h"
#include "tests/fakes/pg_cluster.h"

// A thread whose every transaction is the fixture's connection.
class ConnectionThread : public FakeDBThread {
 public:
  DBStmtTransaction& BeginTransaction(const GStr&, const char*, bool) override { return held_; }
  void SetConnection(GDBConn* conn) { held_.conn = conn; }

 private:
  struct Held final : DBStmtTransaction {
    GDBConn* GetConnection() const override { return conn; }
    int32_t GetDeadlockMode() const override { return 0; }
    GDBConn* conn = nullptr;
  };
  Held held_;
};

class CatalogueDatabaseTest : public DbTest {
 protected:
  // `postgres`: a schema of its own on the cluster of the run, else a
  // SQLite file.
  void Open(bool postgres) {
    if (postgres) {
      const int port = PgClusterPort();
      ASSERT_NE(port, 0) << PgClusterProblem();
      context_ = ConnectionContext(env_, PgConnectionString(port), "default");
    } else {
      context_ = ConnectionContext(env_, SqliteConnectionString(dir_ / "app.db"), "default");
    }
    conn_ = std::make_unique<GDBConn>(context_.get());
    thread_.SetConnection(conn_.get());
    if (postgres) {
      // A schema of its own: the cluster serves every test of the run.
      const std::string schema = "catalogues_" + std::to_string(getpid());
      Sql("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
      Sql("CREATE SCHEMA " + schema);
      Sql("SET search_path TO " + schema);
    }
  }

  // Runs `sql` and commits.
  void Sql(const std::string& sql) {
    RunSQL(*conn_, sql);
    conn_->Transact(GDBConn::kCommit);
  }

  TestOdbcDrivers drivers_;
  TempDir dir_;
  GDBEnv env_;
  refptr<GDBContext> context_;
  std::unique_ptr<GDBConn> conn_;
  ConnectionThread thread_;
  ScopedDBThread use_thread_{thread_};
  TestCacheEnvironment environment_;
  ScopedCacheEnvironment use_environment_{environment_};
};
