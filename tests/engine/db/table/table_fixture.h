// Tables of a real database, loaded the way the engine loads them: on an
// engine thread (GThread) whose transactions the database layer makes, with
// the test's context as every context the layer looks up.
#pragma once

// Before the ODBC headers, which make BOOL a macro the control block's
// "using BOOL" cannot follow.
#include "tests/engine/db/threads/engine_thread_fixture.h"

#include <memory>
#include <string>

#include "engine/db/layer/database_layer.h"
#include "engine/db/layer/layer_context.h"
#include "engine/db/table/gdbtable.h"
#include "tests/engine/db/pool/pool_fixture.h"
#include "tests/fakes/fake_database.h"

class TableTest : public EngineThreadTest {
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

  refptr<GDBTable> Loaded(const char* name) {
    refptr<GDBTable> table = new GDBTable(GStr(name), context_.get());
    table->Init();
    return table;
  }

  // "name type flags" per column: P primary key, I identity, F foreign key,
  // R read-only, N nullable.
  static std::string Shape(GDBTable& table) {
    std::string shape;
    for (int i = 0; i < table.GetColumnCount(); ++i) {
      const GDBColumn& column = *table.GetColumn(i);
      if (!shape.empty()) shape += ", ";
      shape += column.name.str() + " " + std::to_string(column.sql_type) + " ";
      if (column.primary_key) shape += 'P';
      if (column.identity) shape += 'I';
      if (column.foreign_key) shape += 'F';
      if (!column.updatable) shape += 'R';
      if (column.nullable == SQL_NULLABLE) shape += 'N';
    }
    return shape;
  }

  TestOdbcDrivers drivers_;
  GDBEnv env_;
  refptr<GDBContext> context_;
  refptr<DBLayerContext> layered_;
  std::unique_ptr<DatabaseLayer> layer_;
  std::unique_ptr<ScopedDatabase> use_layer_;
};
