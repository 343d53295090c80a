/*
 * Connects the engine's database interfaces to this layer's own contexts, transactions, log
 * writers and session store. InstallDatabaseLayer registers one DatabaseLayer and a set of
 * factories and callbacks. These ask for the current GGlobal when they are called, not at
 * installation, and give null when there is none. Transactions start from a context found through
 * lookup_, or join an outer transaction of the same layer.
 */
#include "engine/db/layer/database_layer.h"

#include "engine/core/exprlog/exprlog_rows.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/thread/gthread.h"
#include "engine/db/connection/secret_mask.h"
#include "engine/db/layer/exprlog_writer.h"
#include "engine/db/layer/gdbtransaction.h"
#include "engine/db/layer/layer_context.h"
#include "engine/db/layer/query_log_rows.h"
#include "engine/db/layer/request_log_rows.h"
#include "engine/db/layer/session_table.h"
#include "engine/db/threads/gthread_db_side.h"
#include "engine/foundation/hooks/trace_hooks.h"

// The default lookup goes through the current GGlobal, so a thread of control without one gets no
// context and BeginTransaction returns null.
DatabaseLayer::DatabaseLayer()
    : lookup_([](const char* name, const char* connection_string) -> refptr<DBLayerContext> {
        GGlobal* global = GGlobal::Current();
        return global ? global->GetDBContext(name, connection_string, false) : nullptr;
      }) {}

std::unique_ptr<DBLayerEnv> DatabaseLayer::MakeEnv() { return std::make_unique<LayerEnv>(); }

refptr<DBLayerContext> DatabaseLayer::MakeContext(DBLayerEnv* env, const GStr& contexts_key, const char* name,
                                                  const char* connection_string, bool init) {
  // An environment made by another layer fails the cast and yields null, as a null one does. The
  // new context refers to this environment's inner object.
  LayerEnv* ours = dynamic_cast<LayerEnv*>(env);
  if (!ours) return nullptr;
  return new LayerContext(new GDBContext(ours->Get(), contexts_key, name, connection_string, init));
}

std::unique_ptr<DBLayerTransaction> DatabaseLayer::BeginTransaction(GThread& thread, const char* context,
                                                                    const char* connection_string,
                                                                    const char* isolation) {
  if (connection_string && *connection_string) {
    // A local mask is needed because the context, with its own secrets, is looked up only
    // afterwards. The whole string is itself a secret, so the trace shows the mask in place of the
    // string.
    SecretMask secrets;
    secrets.AddConnectionString(GStr(connection_string));
    TraceLine("Using connection string '%s'", secrets.Apply(GStr(connection_string)).c_str());
  }
  refptr<DBLayerContext> found = lookup_(context, connection_string);
  GDBContext* ours = LayerContext::Of(found.get());
  if (!ours) return nullptr;
  auto transaction = std::make_unique<GDBTransaction>(&thread, *ours, isolation, thread.GetApplication().GetCache());
  transaction->SetTables(found);
  return transaction;
}

// Works only on a transaction of this layer; for another type the cast fails and the caller gets
// null. The new object is built on the outer transaction and does not look up a context.
std::unique_ptr<DBLayerTransaction> DatabaseLayer::JoinTransaction(GThread& thread, DBLayerTransaction& outer) {
  GDBTransaction* ours = dynamic_cast<GDBTransaction*>(&outer);
  if (!ours) return nullptr;
  return std::make_unique<GDBTransaction>(&thread, *ours);
}

GStr DatabaseLayer::GetDefaultContextName() {
  // Two nulls ask for the default context; if none is found the name is empty.
  refptr<DBLayerContext> found = lookup_(nullptr, nullptr);
  return found ? found->GetName() : GStr();
}

namespace {

refptr<DBLayerTable> DefaultContextTable(const char* name) {
  GGlobal* global = GGlobal::Current();
  return global ? global->GetDBTable(name, nullptr, false) : nullptr;
}

}  // namespace

// The layer and the query log sink are static because their addresses are handed out and must stay
// valid after this function returns.
void InstallDatabaseLayer() {
  static DatabaseLayer layer;
  InstallDatabase(&layer);
  InstallExprlogRowWriter(&WriteExprlogRows);
  // Each call of a factory builds a new writer that reaches its tables through
  // DefaultContextTable; only the request log writer is also given a function for waiting between
  // retries.
  LogWriterFactory<RequestLogWriter>::Install([]() -> std::unique_ptr<RequestLogWriter> {
    return std::make_unique<RequestLogRows>(&DefaultContextTable, &SleepBeforeRetry);
  });
  LogWriterFactory<QueryLogWriter>::Install(
      []() -> std::unique_ptr<QueryLogWriter> { return std::make_unique<QueryLogRows>(&DefaultContextTable); });
  static QueryLogSink query_log([]() -> std::shared_ptr<DBQueryLog> {
    GGlobal* global = GGlobal::Current();
    return global ? global->GetQueryLog() : nullptr;
  });
  InstallDBQueryLog(&query_log);
  // The store receives functions for finding its table and the default context, so both are
  // resolved when it calls them.
  InstallSessionStore([](int mode, const GStr& server_name) -> std::unique_ptr<SessionStore> {
    return std::make_unique<SessionTable>(mode, server_name, &DefaultContextTable, []() -> refptr<DBLayerContext> {
      GGlobal* global = GGlobal::Current();
      return global ? global->FindDefaultContext() : nullptr;
    });
  });
  InstallGThreadDBSides([] {
    GGlobal* global = GGlobal::Current();
    return global ? global->GetThread(false) : nullptr;
  });
}
