// GThread: what belongs to one OS thread running engine code.
//
// Made on the thread it serves, the first time the thread enters the engine
// (the application object's thread map owns it; GGlobal::GetThread). It
// carries the thread's tracer, the request being served (and a request
// without control block for work outside requests), the thread's error state
// (the exceptions in flight and their description: the foundation finds it
// through the application object), the script location with its call chain,
// the profile of the current request, the database wait of the request and
// the cached object being generated with what it depends on. It is the
// values' thread object (ValuesThread): the request with its variables, the
// current line and the page part being run.
//
// Threads: the owning thread does the work; other threads read the current
// request and the location (the threads page, the collection) and cancel the
// work of a request whose client has gone (GC). The lock guards the current
// request, the generator and the stack of transactions (only the owning
// thread changes the served request, so it reads it without the lock); the
// current line and the database wait, set over and over, are atomics that
// the owning thread sets without it. The location (its text, page part,
// flags and saved frames) is the owning thread's alone to change, for every
// page part and call: it does so without the lock unless another thread is
// reading it. A reader holds the lock, announces itself and waits for a
// change in flight to end (owner_change_gate.h), so that it sees the location
// as it stood between two changes. The profile, the error state and the
// early dependencies belong to the owning thread alone. The transactions are
// the owning thread's to use; deleting the object rolls back and ends those
// left open.
//
// Deleted by the application object, on another thread once this one has
// ended (or by an engine reset), never by a thread while it runs engine code
// on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/refptr.h"
#include "engine/core/cache/gcache_obj.h"
#include "engine/core/dblayer/db_layer_transaction.h"
#include "engine/core/ecb/extension_control_block.h"
#include "engine/core/thread/gprof_node.h"
#include "engine/core/thread/location_frame.h"
#include "engine/core/thread/sql_analysis.h"
#include "engine/core/thread/thread_application.h"
#include "engine/core/thread/thread_life.h"
#include "engine/core/thread/thread_request.h"
#include "engine/core/trace/gtracer.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/sync/owner_change_gate.h"
#include "engine/foundation/text/gstr.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/host/values_thread.h"

class GThread : public ValuesThread {
 public:
  // Waits this long for a busy thread's lock in GC.
  static constexpr uint32_t kGCLockWaitMs = 100;
  // A session destroyed longer ago than this cancels its request's work.
  static constexpr int64_t kDestroyedSessionGraceSeconds = 120;

  // On the thread it serves: makes the thread's tracer and binds it to the
  // thread, and gives the thread an alternate signal stack.
  explicit GThread(ThreadApplication& application);
  virtual ~GThread();
  GThread(const GThread&) = delete;
  GThread& operator=(const GThread&) = delete;

  // Runs one request of a host on this thread: makes the request object,
  // runs it and completes it; the HSE status of its run. Anything the run
  // lets through passes on once the request is cleared.
  DWORD RunRequest(EXTENSION_CONTROL_BLOCK* ecb);
  // Resets what belongs to one request: the restart-aware flag, the
  // exceptions in flight, the location stack and the database wait. A
  // transaction still open here is logged and rolled back, every level of
  // it; a database statement still active goes to the error log (it stays
  // registered). Called without the thread's lock.
  void SetReq();
  // The current request, else the request without control block (made on
  // first need, ignoring client disconnects); null without a request layer.
  refptr<ThreadRequest> GetReq();
  // The request the thread serves now; null outside a request (never the
  // request without control block).
  refptr<ThreadRequest> GetServedRequest();
  // GetReq, for the values.
  ValuesRequest* GetRequest() override;

  // The location's changers below run on the thread served only.
  // Saves the current location (or `text`, when given) under `prefix` and
  // starts a new one at line -1; false, and nothing saved, when there is no
  // location to save. Callers pop only what they pushed.
  bool PushLocation(const GStr& prefix, const char* text, bool stop);
  // PushLocation for pass `pass` of the loop tag `tag_name`, whose prefix
  // "from <tag> iter=<pass> at " is made only when the location is read.
  bool PushPassLocation(const GStr& tag_name, int32_t pass);
  // Restores the location of the last push.
  void PopLocation();
  // The current location; `with_chain` adds each saved one on its own line
  // ("from template call at ..."), down to a frame pushed with `stop`.
  GStr GetLocation(bool with_chain);
  // An explicit location, shown instead of any other while not empty.
  void SetLocationText(const GStr& text);
  int32_t GetLine() override;
  void SetLine(int32_t line) override;
  int32_t AddLine(int32_t lines) override;
  // The page part being run (null: none); saved and restored with the
  // location. Its model and the line are the location when no explicit
  // text or call says otherwise.
  PagePartView* GetPagePart() override;
  void SetPagePart(PagePartView* part);
  // Both at once, in one change.
  void SetPagePart(PagePartView* part, int32_t line);
  // Set while the script functions expand and eval run.
  void SetExpandCall(bool on);
  void SetEvalCall(bool on);

  // Counts one measured interval of `ticks` ns under `name` (depth: leading
  // dots); `start` is the counter at the interval's start (0: unknown).
  void AddProfileTime(int64_t start, const GStr& name, int64_t ticks);
  // The profile of the current request as a table in the order the entries
  // were first measured; "" when empty. Rows under 0.1 ms are left out.
  GStr GetProfileText();
  // Empties the profile and the counter, and hands a non-empty `text` to the
  // trace file's pending text.
  void FlushProfile(const GStr& text);
  // The running number of profiled entries of the request; callers read and
  // raise it to name their entries.
  int32_t ProfileCounter = 0;

  // Adds to the database wait of the current request (ms).
  void AddDBWaitTime(double milliseconds);
  double GetDBWaitTime();

  // Makes `generator` (or none) the cached object being generated; the one
  // before. Dependencies recorded before any generator was set go to the
  // first one set.
  GCacheObj* SetGenerator(GCacheObj* generator);
  GCacheObj* GetGenerator();
  // The generator's expiry (the earlier time wins) and cacheable setting;
  // nothing without a generator.
  void SetExpires(const GDateTime& date);
  void SetCacheable(int cacheable);
  // Records that the generated object depends on the cached object `name`;
  // false when no generator is set and the name is kept for the first one.
  bool AddDependency(const char* name, const char* file, GCacheObj::Factory factory);
  // When the first generator of the current run was set (engine clock).
  int64_t GetGenerationStart();

  // Counted by an engine restart, which waits for such long requests;
  // cleared at each request boundary.
  void SetRestartAware(bool on) { restart_aware_.store(on); }
  bool IsRestartAware() const { return restart_aware_.load(); }

  // Whether a host's request runs on the thread now.
  bool HasCurrentRequest();

  // The login of the request's user, "???" for a request without one; ""
  // before the first request set it. The thread pages show it.
  void SetUserName(const GStr& name);
  GStr GetUserName();

  // The stack of database transactions (the database layer makes them).
  // A nested transaction joining `outer`, now current.
  DBLayerTransaction* BeginTransaction(DBLayerTransaction& outer);
  // A new outermost transaction on a context (null or "default": the
  // default one; `connection_string`: a context made from it), its
  // connection with the level of `isolation`; now current. Null, and the
  // stack as it was, when there is no such context; errors raise, the stack
  // unchanged.
  DBLayerTransaction* BeginTransaction(const char* context, const char* connection_string, const char* isolation);
  // Ends and deletes the current transaction (commit without errors, else
  // rollback); false without one. An error of the end raises after the
  // transaction was deleted.
  bool EndTransaction();
  // Takes `transaction` off the stack wherever it is, with the transactions
  // above it that join it, and deletes them (open work is rolled back);
  // false when it is not on the stack. Never raises.
  bool DropTransaction(DBLayerTransaction& transaction);
  // Commit or roll back the current transaction; false without one.
  bool Commit();
  bool Rollback();
  // The current transaction; null without one.
  DBLayerTransaction* GetTransaction();
  // Counts an error against the outermost transaction of the current one,
  // so that its end rolls back; that transaction, or null without one.
  DBLayerTransaction* MarkTransactionFailed();
  // The transactions from the current one down to the first.
  std::vector<DBLayerTransaction*> GetTransactions();
  // Marks the cached object `name` dirty: at the commit of the current
  // transaction, or at once without one.
  void SetDirty(const char* name);
  // A table whose schema changed: its metadata is re-read at the commit of
  // the current transaction; without one only the error log is told.
  void AlterTable(const char* name);

  // The tables `sql` reads, writes and alters: a list value with the
  // members "reads", "writes" and "alters" (SqlAnalysis). The patterns are
  // compiled on the thread's first analysis.
  refptr<ZenItem> AnalyzeSQLStatement(const GStr& sql);
  // After a statement that changed `rows` rows: its read tables become
  // dependencies of the object being generated when that one is cacheable;
  // with rows above 0 its written tables are marked dirty (SetDirty); its
  // altered tables go to AlterTable.
  void HandleSQLDependencies(const GStr& sql, int32_t rows);
  // Whether the thread generates a cached object whose output may be kept
  // (its cacheable setting is not 0).
  bool IsGeneratingCacheable();
  // The object being generated uses the cached object named after table
  // `name` (made plain when the cache lacks it), so that it expires when
  // the table is written.
  void DependOnTable(const GStr& name);

  // Whether the OS thread still runs.
  bool IsAlive() const;
  // Run by the collection on another thread: when the request's client has
  // gone or its session was destroyed more than 120 s ago, the thread's
  // active database statements are cancelled and the request's further
  // output is dropped (1223). Gives up when the thread is busy for 100 ms.
  void GC();

  GTracer* GetTracer() const { return tracer_; }
  ThreadApplication& GetApplication() const { return application_; }
  ThreadErrorState& GetErrorState() { return error_state_; }
  unsigned long GetThreadId() const { return thread_id_; }
  // Guards the current request, the generator and the stack of
  // transactions; readers of the location hold it.
  GCriticalSection& GetLock() { return lock_; }

 private:
  // Rolls back and deletes every transaction left open, current first; a
  // failing rollback goes to the error log as `failure`, then its text.
  void EndAllTransactions(const char* failure);
  const SqlAnalysis& Analysis();
  void KeepPlainObject(const GStr& name);
  // One change of the location by the thread served, and one reading by
  // another thread (which takes the lock); see the head of this file.
  class LocationChange;
  class LocationReading;
  // The location text without its chain; the caller is the thread served,
  // or reads it (LocationReading).
  GStr CurrentLocation();
  // PushLocation and PushPassLocation: the frame's prefix, or the loop tag's
  // name with its pass (-1 for none).
  bool PushFrame(const GStr& prefix, int32_t pass, const char* text, bool stop);
  // Makes `request` current (null: none); the caller holds the lock.
  void SwitchRequest(ThreadRequest* request);
  // Whether the caller is the thread served.
  bool IsOwnerThread() const { return CallingThreadSerial() == thread_serial_; }
  // Without a request layer: the host is told 500.
  static DWORD RefuseWithoutRequestLayer(EXTENSION_CONTROL_BLOCK* ecb);

  ThreadApplication& application_;
  GTracer* tracer_ = nullptr;
  ThreadErrorState error_state_;
  GCriticalSection lock_;
  const unsigned long thread_id_;
  const uint64_t thread_serial_;  // CallingThreadSerial of the thread served
  std::shared_ptr<ThreadLife> life_;

  refptr<ThreadRequest> request_;
  refptr<ThreadRequest> request_without_ecb_;
  // request_without_ecb_ once made (it is never replaced): the thread served
  // reads it without the lock, which any thread may hold while making it.
  std::atomic<ThreadRequest*> without_ecb_made_{nullptr};
  std::atomic<bool> restart_aware_{false};

  // Lets the thread served change its location without the lock while no
  // other thread reads it.
  OwnerChangeGate location_gate_;
  GStr location_text_;
  GStr user_name_;
  PagePartView* page_part_ = nullptr;
  // Set line by line by the thread served alone, without the location's
  // protocol: a line alone is always the line of the part beside it.
  std::atomic<int32_t> line_{-1};
  bool expand_call_ = false;
  bool eval_call_ = false;
  std::unique_ptr<LocationFrame> locations_;

  // The profile in the order its entries were first measured, and by name.
  std::vector<refptr<GProfNode>> profile_;
  std::unordered_map<GStr, GProfNode*> profile_index_;
  std::atomic<double> db_wait_ms_{0};

  // The current transaction last; guarded by the lock.
  std::vector<std::unique_ptr<DBLayerTransaction>> transactions_;

  GCacheObj* generator_ = nullptr;
  int64_t generation_start_;
  GStr early_dependencies_;
  std::unique_ptr<SqlAnalysis> sql_analysis_;
};
