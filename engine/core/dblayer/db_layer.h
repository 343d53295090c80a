// The database seam: what the engine core asks of the ODBC database layer,
// which is built above it: the environment, the configured database contexts
// and their tables.
//
// The database layer implements DBLayer (its environment, context and table
// classes derive from the classes below) and installs it with
// InstallDatabase at start-up. Until then the layer is absent: there is no
// environment and no context, so every table probe finds nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "common/refptr.h"
#include "engine/core/dblayer/db_layer_transaction.h"
#include "engine/foundation/text/gstr.h"

class GThread;

// The engine's ODBC environment; the application object keeps one.
class DBLayerEnv {
 public:
  virtual ~DBLayerEnv() = default;
};

// A table (or view) of a context's database, with its metadata.
class DBLayerTable : public RefBase_TS {
 public:
  // Whether the table has the column (name compared without regard to case).
  virtual bool FindColumn(const char* column) = 0;
  // Whether the metadata is loaded; with `request`, when it is not, the
  // background thread is asked to load it.
  virtual bool IsInitialized(bool request) = 0;
};

// One configured database context. Counted; shared by threads.
class DBLayerContext : public RefBase_TS {
 public:
  // Lower case.
  virtual GStr GetName() const = 0;
  // Its ODBC data source; "" for none.
  virtual GStr GetSource() const = 0;
  // A context that is not valid is refused (D015) unless asked for without
  // initialisation.
  virtual bool IsValid() const = 0;
  virtual int32_t GetConnectionsLimit() const = 0;

  // Initialises the context (database information, isolation levels),
  // sharing what can be shared with `partner` (same data source), or alone.
  virtual void Init(DBLayerContext* partner) = 0;
  // The table; null with `must_exist` when the database has no such table
  // (it waits for the table list). `reread`: its metadata is read again.
  virtual refptr<DBLayerTable> DBTable(const char* table, bool must_exist, bool reread) = 0;
  // Reads the list of tables and views again.
  virtual void InitAllTables(bool flag) = 0;
  // The connections in use.
  virtual int32_t GetActiveConnections() = 0;
  // Closes stale connections of the pool.
  virtual void GC() = 0;
  // Keeps a copy of the settings for CheckSanity, which raises W012 when
  // they were overwritten since.
  virtual void SetSanityBackup() = 0;
  virtual void CheckSanity() = 0;
  // The context's block of the database contexts page (HTML, every text
  // escaped); `index` 0 for the default context, then 1, 2, ... With
  // `details` naming the context (the page's "details" input) its tables'
  // rows; else a link to `page_url` that asks for them.
  virtual GStr Display(int index, const GStr& details, const GStr& page_url) = 0;
};

class DBLayer {
 public:
  virtual ~DBLayer() = default;
  // The environment; null without a database layer.
  virtual std::unique_ptr<DBLayerEnv> MakeEnv() = 0;
  // The context `name` from the subkey of that name under `contexts_key`
  // (HKEY_LOCAL_MACHINE), or from `connection_string` when given; `init`:
  // it is to be initialised (a broken configuration raises). Null without a
  // database layer or environment.
  virtual refptr<DBLayerContext> MakeContext(DBLayerEnv* env, const GStr& contexts_key, const char* name,
                                             const char* connection_string, bool init) = 0;

  // A new outermost transaction of `thread` on the context `context` (null
  // or "default": the default one) or on a context made from
  // `connection_string`, its connection taken from the pool with the level
  // of `isolation` (null: the context's). Null when there is no such
  // context (without a database layer, always); an unknown or invalid
  // named context raises D015, a pool or connection failure its error.
  virtual std::unique_ptr<DBLayerTransaction> BeginTransaction(GThread& thread, const char* context,
                                                               const char* connection_string,
                                                               const char* isolation) = 0;
  // A transaction of `thread` joining `outer`.
  virtual std::unique_ptr<DBLayerTransaction> JoinTransaction(GThread& thread, DBLayerTransaction& outer) = 0;
  // The name of the default context, which "default" stands for; "" when
  // there is none.
  virtual GStr GetDefaultContextName() = 0;
};

// The installed layer, or the absent one.
DBLayer& Database();
// Installs the layer (null: absent again). It must outlive its use.
void InstallDatabase(DBLayer* layer);
