// A schema of its own on the tests' PostgreSQL cluster for one test program
// (the cluster serves programs side by side), made anew and dropped again,
// and the connection string whose connections find their tables there.
#pragma once

#include <unistd.h>

#include <string>

#include "engine/db/connection/gdbconn.h"
#include "engine/db/connection/gdbcontext.h"
#include "tests/engine/db/db_test_fixture.h"
#include "tests/engine/db/pool/pool_fixture.h"
#include "tests/fakes/pg_cluster.h"

class PgSchema {
 public:
  static constexpr const char* kDriverOptions = "BoolsAsChar=0;Protocol=7.4-2;";

  // `prefix` and the process id name the schema.
  PgSchema(GDBEnv& env, int port, const std::string& prefix)
      : port_(port), name_(prefix + "_" + std::to_string(getpid())),
        owner_(ConnectionContext(env, PgConnectionString(port, kDriverOptions), "owner")) {
    Own("DROP SCHEMA IF EXISTS " + name_ + " CASCADE; CREATE SCHEMA " + name_);
  }
  ~PgSchema() { Own("DROP SCHEMA IF EXISTS " + name_ + " CASCADE"); }
  PgSchema(const PgSchema&) = delete;
  PgSchema& operator=(const PgSchema&) = delete;

  // Runs `sql` in the schema on a connection of its own and commits.
  void Own(const std::string& sql) {
    GDBConn conn(owner_.get());
    RunSQL(conn, "SET search_path TO " + name_ + "; " + sql);
    conn.Transact(GDBConn::kCommit);
  }
  std::string ConnectionString() const {
    return PgConnectionString(port_, kDriverOptions) + ";ConnSettings=SET search_path TO " + name_ + ";";
  }
  GDBContext& Owner() { return *owner_; }
  const std::string& GetName() const { return name_; }

 private:
  int port_;
  std::string name_;
  refptr<GDBContext> owner_;
};
