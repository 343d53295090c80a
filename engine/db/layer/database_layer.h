// DatabaseLayer: the ODBC layer behind the engine core's database seam.
//
// It makes the environment and the contexts the application object keeps,
// and the transactions of the threads' stacks: an outermost transaction
// finds its context through the application object (GGlobal::GetDBContext)
// and marks dirty names in its object cache at commit.
//
// InstallDatabaseLayer() installs it at start-up, with the engine threads as
// the threads of the statements (InstallGThreadDBSides), the writers of the
// expression, request and query logs' rows, the sink of slow statements and
// the session store on the table "session"; the hosts call it next to making
// the application object.
#pragma once

#include <functional>

#include "engine/core/dblayer/db_layer.h"

class DatabaseLayer : public DBLayer {
 public:
  // The context of a transaction (name or null, connection string or
  // null); null when there is none. The default asks the application object.
  using ContextLookup = std::function<refptr<DBLayerContext>(const char* name, const char* connection_string)>;

  DatabaseLayer();
  explicit DatabaseLayer(ContextLookup lookup) : lookup_(std::move(lookup)) {}

  std::unique_ptr<DBLayerEnv> MakeEnv() override;
  refptr<DBLayerContext> MakeContext(DBLayerEnv* env, const GStr& contexts_key, const char* name,
                                     const char* connection_string, bool init) override;
  std::unique_ptr<DBLayerTransaction> BeginTransaction(GThread& thread, const char* context,
                                                       const char* connection_string,
                                                       const char* isolation) override;
  std::unique_ptr<DBLayerTransaction> JoinTransaction(GThread& thread, DBLayerTransaction& outer) override;
  GStr GetDefaultContextName() override;

 private:
  ContextLookup lookup_;
};

// Installs the layer and the engine threads' side of the statements.
void InstallDatabaseLayer();
