// Statements and transactions the way the engine runs them: on an engine
// thread (GThread) whose transactions the database layer makes, with the
// test's context as every context the layer looks up.
#pragma once

// Before the ODBC headers, which make BOOL a macro the control block's
// "using BOOL" cannot follow.
#include "tests/engine/db/threads/engine_thread_fixture.h"

#include <memory>
#include <string>

#include "engine/db/layer/database_layer.h"
#include "engine/db/layer/gdbtransaction.h"
#include "engine/db/layer/layer_context.h"
#include "tests/engine/db/pool/pool_fixture.h"
#include "tests/fakes/fake_database.h"

class LayerThreadTest : public EngineThreadTest {
 protected:
  // Makes `context` the one the layer finds for every name.
  void UseContext(refptr<GDBContext> context) {
    context_ = std::move(context);
    layered_ = new LayerContext(context_);
    if (layer_) return;
    layer_ = std::make_unique<DatabaseLayer>([this](const char*, const char*) { return layered_; });
    use_layer_ = std::make_unique<ScopedDatabase>(*layer_);
  }

  // Runs `sql` and commits, on a connection of its own.
  void Run(const std::string& sql) {
    GDBConn conn(context_.get());
    RunSQL(conn, sql);
    conn.Transact(GDBConn::kCommit);
  }

  TestOdbcDrivers drivers_;
  GDBEnv env_;
  refptr<GDBContext> context_;
  refptr<DBLayerContext> layered_;
  std::unique_ptr<DatabaseLayer> layer_;
  std::unique_ptr<ScopedDatabase> use_layer_;
};
