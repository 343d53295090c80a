// The ODBC layer's parts as the engine core sees them through the database
// seam: its environment (LayerEnv) and its contexts (LayerContext, over a
// GDBContext). The contexts have no table directory yet: every table probe
// finds nothing and there is no table list to read.
#pragma once

#include "common/refptr.h"
#include "engine/core/dblayer/db_layer.h"
#include "engine/db/connection/gdbcontext.h"
#include "engine/db/connection/gdbenv.h"

class LayerEnv final : public DBLayerEnv {
 public:
  GDBEnv& Get() { return env_; }

 private:
  GDBEnv env_;
};

class LayerContext final : public DBLayerContext {
 public:
  explicit LayerContext(refptr<GDBContext> context) : context_(std::move(context)) {}

  GDBContext& Get() const { return *context_; }
  // The GDBContext of a context this layer made; null for any other.
  static GDBContext* Of(DBLayerContext* context);

  GStr GetName() const override { return context_->GetName(); }
  GStr GetSource() const override { return context_->GetSource(); }
  bool IsValid() const override { return context_->IsValid(); }
  int32_t GetConnectionsLimit() const override { return context_->GetConnectionsLimit(); }
  void Init(DBLayerContext* partner) override { context_->Init(Of(partner)); }
  refptr<DBLayerTable> DBTable(const char*, bool, bool) override { return nullptr; }
  void InitAllTables(bool) override {}
  int32_t GetActiveConnections() override { return context_->GetActiveConnections(); }
  void GC() override { context_->GC(); }
  void SetSanityBackup() override { context_->SetSanityBackup(); }
  void CheckSanity() override { context_->CheckSanity(); }

 private:
  refptr<GDBContext> context_;
};
