// GDBContext: one configured database of the engine, its configuration half.
//
// A context is built from a template's connection string, or from its subkey
// of the engine's "Database Contexts" registry key:
//
//   value                      type       default  meaning
//   "database source"          REG_SZ     empty    ODBC data source (SQLConnect)
//   "database schema"          REG_SZ     empty    owner of its tables
//   "database authentication"  REG_SZ     empty    "user:password", split at the
//                                                  first ':'; may be stored scrambled
//   "db_update collation"      REG_SZ     empty    collation of the record functions
//   "query timeout"            REG_DWORD  60       seconds per statement
//   "connections limit"        REG_DWORD  15       connections open at once
//   "transaction isolation"    REG_DWORD  0        default level (0: the driver's)
//   "trans_init", "trans_exit", "conn_init", "conn_exit"  REG_SZ  hook SQL
//
// Value names compare in lower case; names beginning with "_", "#" or ";"
// are ignored; a DWORD of 0 or below keeps the default. Read strictly, an
// unknown value is C002 and a missing source C016 (GFatalExc); CheckSettings
// lists them all. A context with a connection string never reads the
// registry.
//
// The context also learns, through a connection, the driver's DBMS name and
// version (which choose its SqlDialect) and the isolation levels it offers.
// Its secrets (password, connection string) are kept in a SecretMask that
// every text about the context passes through. Its settings are watched by a
// MemorySelfCheck (CheckSanity, W012). Counted; shared by threads once built.
//
// The pool: transactions take connections with GetDBConn and give them back
// with ReleaseDBConn. At most "connections limit" connections exist at once
// (a slot semaphore; a taker waits up to 10 s, then D016); idle ones wait
// in a list, oldest first, are checked when taken (a dead one is replaced)
// and are closed by GC after 600 s idle by the engine clock. The hook SQL
// runs around each hand-out and return with every "$" reference of the
// request bound as a parameter, never spliced into the SQL; hook work is
// committed before a connection goes idle. The pool operations run
// statements: they are defined in engine/db/pool, and so are Init, the
// ReadDBMSInfo form without a connection and Display. The mutex guards the
// idle list and the counts; connecting, hooks and isolation changes run
// outside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "common/refptr.h"
#include "engine/foundation/display/memory_self_check.h"
#include "engine/foundation/settings/settings_faults.h"
#include "engine/db/connection/secret_mask.h"
#include "engine/db/dialect/sql_dialect.h"
#include "engine/foundation/sync/gsemaphore.h"
#include "engine/foundation/sync/gsync.h"
#include "engine/foundation/text/gstr.h"

class GDBConn;
class GDBEnv;
class GDBTransaction;

class GDBContext : public RefBase_TS, public GSync {
 public:
  // Hook kinds of RunHookSQL.
  static constexpr int kTransInit = 1;
  static constexpr int kConnInit = 2;
  static constexpr int kConnExit = 3;
  static constexpr int kTransExit = 4;
  // Pooling of ReleaseDBConn: pool unless the database is Excel, never, always.
  static constexpr int kPoolByDefault = -1;
  static constexpr int kPoolNever = 0;
  static constexpr int kPoolAlways = 1;
  // Idle connections older than this are closed by GC.
  static constexpr int64_t kIdleLimitSeconds = 600;

  // `contexts_key`: path of the "Database Contexts" key below
  // HKEY_LOCAL_MACHINE. An empty name leaves the context invalid; so does a
  // subkey that does not open.
  GDBContext(GDBEnv& env, const GStr& contexts_key, const char* name, const char* connection_string, bool strict);
  // Closes every idle connection; connections given out hold a reference,
  // so none is out.
  ~GDBContext() override;

  // Reads the subkey `name` of `contexts_key` as a context does, for what it
  // finds wrong alone: each unknown value (C002) and a missing "database
  // source" (C016) go to `faults`. Nothing when the subkey does not open.
  static void CheckSettings(const GStr& contexts_key, const GStr& name, SettingsFaults& faults);

  GDBEnv& GetEnv() const { return env_; }
  bool IsValid() const { return fields_.valid != 0; }
  // Lower case.
  const GStr& GetName() const { return fields_.name; }
  // How messages name the context.
  const GStr& GetLabel() const { return fields_.name; }
  const GStr& GetConnectionString() const { return fields_.connection_string; }
  const GStr& GetSource() const { return fields_.source; }
  const GStr& GetSchema() const { return fields_.schema; }
  const GStr& GetUser() const { return fields_.user; }
  const GStr& GetPassword() const { return fields_.password; }
  const GStr& GetCollation() const { return fields_.collation; }
  int32_t GetQueryTimeout() const { return fields_.query_timeout; }
  // The driver refused the context's query timeout: statements set none
  // from then on (the query timeout becomes -1).
  void SetQueryTimeoutUnsupported();
  int32_t GetConnectionsLimit() const { return fields_.connections_limit; }
  int32_t GetDefaultIsolation() const { return fields_.default_isolation; }
  const GStr& GetTransInit() const { return fields_.trans_init; }
  const GStr& GetTransExit() const { return fields_.trans_exit; }
  const GStr& GetConnInit() const { return fields_.conn_init; }
  const GStr& GetConnExit() const { return fields_.conn_exit; }
  const SecretMask& GetSecrets() const { return secrets_; }

  // Read by ReadDBMSInfo; empty until then.
  const GStr& GetDBMSName() const { return fields_.dbms_name; }
  const GStr& GetDBMSVersion() const { return fields_.dbms_version; }
  // The row of the DBMS name; the generic row until it is known.
  const SqlDialect& GetDialect() const { return *dialect_.load(std::memory_order_acquire); }
  // The major version of Microsoft SQL Server; 0 for other systems.
  int32_t GetSqlServerVersion() const { return fields_.sql_server_version; }

  // The levels the driver offers (SQL_TXN_ISOLATION_OPTION), as read by
  // ReadIsolationOptions: 255 when the driver says 0, -1 (all) when it
  // cannot say; 0 (none) before.
  int32_t GetIsolationOptions() const { return fields_.isolation_options; }
  // The level of an isolation name when the driver offers it: 0 for no
  // name, -1 for an unknown or unsupported name (logged when unsupported).
  int32_t FindValidIsolation(const char* name) const;
  // Whether `level` (1, 2, 4, 8 or 32) is among the offered levels.
  bool IsValidIsolation(int32_t level) const;

  // Learns the DBMS name and version through `conn`; a database error is
  // logged ("Cannot get DBMS name or version ...") and leaves them empty.
  void ReadDBMSInfo(GDBConn& conn);
  // Learns the offered isolation levels through `conn`; a database error is
  // logged and leaves them -1.
  void ReadIsolationOptions(GDBConn& conn);

  // Learns the isolation levels, the DBMS name and version and the default
  // isolation through a pooled connection; a default level the driver does
  // not offer is D033. With `donor` (another context of the same data
  // source) the table directory is to be shared with it. Nothing for a
  // context without name.
  void Init(GDBContext* donor);
  // ReadDBMSInfo through a pooled connection.
  void ReadDBMSInfo();
  GDBContext* GetSchemaDonor() const { return donor_.get(); }

  // A connection for `transaction` (null: none) with the level of
  // `isolation` (null or "": the default isolation), taken from the idle
  // list or made when a slot is free (waiting up to the slot wait, then
  // D016). Runs trans_init (when asked) and conn_init; a failing hook or
  // connect destroys the connection and raises. The connection holds a
  // reference on the context until it comes back.
  GDBConn* GetDBConn(GDBTransaction* transaction, bool run_trans_init, const char* isolation);
  // Gives `conn` back: runs conn_exit (and trans_exit when asked) and
  // commits their work; pools it by `pooling` or destroys it (a broken one
  // always).
  void ReleaseDBConn(GDBConn* conn, int pooling, bool run_trans_exit);
  // Runs the hook of `kind` on `conn` (nothing for a blank text).
  void RunHookSQL(int kind, GDBConn& conn);
  // Closes idle connections unused for more than 600 s.
  void GC();
  // Connections that exist and are not idle; idle ones.
  int32_t GetActiveConnections();
  int32_t GetIdleConnections();
  int32_t GetPeakConnections() const { return peak_count_.load(); }
  // The context's block of the system-information page (HTML).
  GStr Display(int index);
  // How long GetDBConn waits for a slot (10 s).
  void SetSlotWaitMs(uint32_t milliseconds) { slot_wait_ms_ = milliseconds; }

  // Counts a change of the database's schema the engine learnt of (a
  // table altered, re-read, or every table forgotten in a flush): the
  // statements its connections keep prepared from before are not used
  // again. Contexts sharing a donor's tables count on the donor.
  void NoteSchemaChange();
  // The count of such changes, which kept statements are prepared at.
  uint64_t GetSchemaGeneration() const;

  // Raises W012 (after reporting an unrecoverable error) when the settings'
  // memory changed behind the context's back.
  void CheckSanity() const;
  // Takes the settings' checksums and copy anew; after every change.
  void SetSanityBackup();

 private:
  // The settings the self-check watches: one block without padding.
  struct Fields {
    GStr name;
    GStr connection_string;
    GStr source;
    GStr schema;
    GStr user;
    GStr password;
    GStr collation;
    GStr trans_init;
    GStr trans_exit;
    GStr conn_init;
    GStr conn_exit;
    GStr dbms_name;
    GStr dbms_version;
    int32_t valid = 0;
    int32_t query_timeout = 60;
    int32_t connections_limit = 15;
    int32_t isolation_options = 0;
    int32_t default_isolation = 0;
    int32_t sql_server_version = 0;
  };
  static_assert(sizeof(Fields) == 13 * sizeof(GStr) + 6 * sizeof(int32_t), "the watched block has no padding");

  void ReadRegistry(const GStr& contexts_key, bool strict);
  // The values of the subkey `fields.name` into `fields`; false when it does
  // not open. An unknown value (C002) and a missing source (C016) go to
  // `faults`.
  static bool ReadSettings(const GStr& contexts_key, Fields& fields, SettingsFaults& faults);
  // Pool steps, defined with the pool. HandOut: GetDBConn at `level` (0:
  // as the connection has it).
  GDBConn* HandOut(GDBTransaction* transaction, bool run_trans_init, int32_t level);
  GDBConn* TakeIdle(int32_t level);
  GDBConn* AwaitSlotOrIdle(int32_t level);
  GDBConn* Connect(int32_t level, bool slot_taken);
  void Destroy(GDBConn* conn);
  void SetLevel(GDBConn*& conn, int32_t level);
  void ReplaceIfDead(GDBConn*& conn, int32_t level);
  uint16_t TextChecksum() const;

  GDBEnv& env_;
  Fields fields_;
  std::atomic<const SqlDialect*> dialect_;
  SecretMask secrets_;
  MemorySelfCheck self_check_{&fields_, sizeof fields_};

  // The pool, under the mutex: idle connections oldest first, the slots.
  std::deque<GDBConn*> idle_;
  std::unique_ptr<GSemaphore> slots_;
  int32_t connection_count_ = 0;
  std::atomic<int32_t> peak_count_{0};
  uint32_t slot_wait_ms_ = 10000;
  refptr<GDBContext> donor_;
  std::atomic<uint64_t> schema_generation_{0};
};
