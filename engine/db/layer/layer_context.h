// The ODBC layer's parts as the engine core sees them through the database
// seam: its environment (LayerEnv) and its contexts (LayerContext, over a
// GDBContext), whose tables (LayerTable, over a GDBTable) their table
// directory lists and loads. Contexts of one database share the first one's
// directory: the same data source (ignoring case), or, without a source, the
// same connection string.
#pragma once

#include "common/refptr.h"
#include "engine/core/dblayer/db_layer.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"
#include "engine/db/layer/engine_table_host.h"
#include "engine/db/table/table_directory.h"

class LayerEnv final : public DBLayerEnv {
 public:
  GDBEnv& Get() { return env_; }

 private:
  GDBEnv env_;
};

class LayerTable final : public DBLayerTable {
 public:
  explicit LayerTable(refptr<GDBTable> table) : table_(std::move(table)) {}

  GDBTable& Get() const { return *table_; }
  bool FindColumn(const char* column) override { return table_->FindColumn(column) != nullptr; }
  bool IsInitialized(bool request) override { return table_->IsInitialized(request); }

 private:
  refptr<GDBTable> table_;
};

class LayerContext final : public DBLayerContext {
 public:
  // `host`: what the table directory asks of the engine.
  explicit LayerContext(refptr<GDBContext> context, TableDirectoryHost& host = EngineTableHost::Get())
      : context_(std::move(context)), tables_(*context_, host) {}

  GDBContext& Get() const { return *context_; }
  // The GDBContext of a context this layer made; null for any other.
  static GDBContext* Of(DBLayerContext* context);

  GStr GetName() const override { return context_->GetName(); }
  GStr GetSource() const override { return context_->GetSource(); }
  bool IsValid() const override { return context_->IsValid(); }
  int32_t GetConnectionsLimit() const override { return context_->GetConnectionsLimit(); }
  void Init(DBLayerContext* partner) override;
  refptr<DBLayerTable> DBTable(const char* table, bool must_exist, bool reread) override;
  // Lists the tables into an empty directory (false), or loads the pending
  // ones (true, the background thread); nothing for a context that shares
  // another's directory.
  void InitAllTables(bool details) override;
  // The directory, the shared one when the context has a donor.
  TableDirectory& Tables() { return donor_ ? donor_->Tables() : tables_; }
  int32_t GetActiveConnections() override { return context_->GetActiveConnections(); }
  void GC() override { context_->GC(); }
  void SetSanityBackup() override { context_->SetSanityBackup(); }
  void CheckSanity() override { context_->CheckSanity(); }
  GStr Display(int index, const GStr& details, const GStr& page_url) override;

 private:
  refptr<GDBContext> context_;
  TableDirectory tables_;
  refptr<LayerContext> donor_;
};
