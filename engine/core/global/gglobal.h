// GGlobal: the application object, one per engine instance.
//
// Hosts make it once (with or without being the engine proper: a host that
// is, a "hosted" one, loads the settings strictly, logs on the "run as"
// account, writes the start line and reads the application data file) and
// call Init once; Init reads the settings and starts the engine in a fixed
// order, and a failed start leaves the engine uninitialised with its halt
// text. Hosts then enter the engine through ProcessRequest with a filled
// extension control block; the request runs on the calling thread, which
// finds its per-thread object (GThread) through a thread-local slot backed
// by the thread map.
//
// The object owns the engine's configuration copied from the settings, the
// shared parts made on first use under the global mutex (object cache,
// database environment and contexts, action handler, session manager,
// request semaphore, regular-expression tables), the application scope, the
// catalogues start-up finds, the DNS cache and rate table, the application's
// health (halted with a text; an "unhealthy" report that, once set, goes to
// the host after every request), the engine clock, and the per-minute
// statistics buckets and load averages that requests feed. It is the
// foundation's application (ApplicationHooks) while it lives.
//
// The parts above the core reach it through three seams installed before
// Init: the object cache (engine/core/cache), the database layer
// (engine/core/dblayer) and the pages (engine/core/pagelayer); without them
// the engine starts with an empty cache and no database.
//
// Thread-safe. Lock order: the restart lock (as reader, for a request's whole
// run) before everything else; then the global mutex (GSync; re-entrant, a
// wait on it longer than 30 s raises W002); the thread map's lock is never
// held while a request runs; the member lock and the statistics lock are
// taken last and never held while calling out.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/core/cache/gcache.h"
#include "engine/core/dblayer/db_layer.h"
#include "engine/core/dblog/db_query_log.h"
#include "engine/core/dblog/db_request_log.h"
#include "engine/core/ecb/extension_control_block.h"
#include "engine/core/exprlog/exprlog.h"
#include "engine/core/global/app_settings.h"
#include "engine/core/global/background_worker.h"
#include "engine/core/global/gaction.h"
#include "engine/core/global/gsession_manager.h"
#include "engine/core/global/request_factory.h"
#include "engine/core/global/stats_bucket.h"
#include "engine/core/stats/gprofile.h"
#include "engine/core/stats/rates.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/thread/thread_application.h"
#include "engine/core/trace/trace_environment.h"
#include "engine/foundation/files/rfs_store.h"
#include "engine/foundation/hooks/application_hooks.h"
#include "engine/foundation/network/dns_cache.h"
#include "engine/foundation/network/host_acl.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/foundation/sync/grwlock.h"
#include "engine/foundation/sync/gsemaphore.h"
#include "engine/foundation/sync/gsync.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gts_scope.h"

class GTraceModule;

class GGlobal : public GSync, public ThreadApplication, public TraceEnvironment, public ApplicationHooks {
 public:
  // Waits for the global mutex: making a shared part, and Init.
  static constexpr uint32_t kGlobalMutexWaitMs = 30000;
  static constexpr uint32_t kInitMutexWaitMs = 20000;
  // One round of waiting for the global mutex to make the default context.
  static constexpr uint32_t kDefaultContextRoundMs = 1000;
  // A mutex-timeout report waits this long for the thread map.
  static constexpr uint32_t kThreadInfoWaitMs = 5000;
  // MarkUnhealthy waits this long for the thread map to flush the traces.
  static constexpr uint32_t kMarkUnhealthyWaitMs = 1000;
  // The collection's thread pass waits this long for the thread map.
  static constexpr uint32_t kCollectWaitMs = 100;

  // Makes this the application object in use (Current, and the foundation's
  // application), registers the error catalogues, installs its DNS cache,
  // the allocation-failure handler and the reports of processor exceptions.
  // `hosted`: the host is the engine proper (see above). `name`: the
  // instance; without one, the path of the running program.
  explicit GGlobal(bool hosted = false, const char* name = nullptr);
  // Calls Shutdown, then drops what the engine built and puts back what
  // this object installed.
  ~GGlobal() override;
  // Ends what runs beside the requests: waits for a restart the background
  // thread runs, then stops that thread and waits until it has ended; no
  // restart happens from then on. A host calls it before it destroys the
  // object, while every part of it (a subclass's too) still answers the
  // thread; the destructor calls it as a last resort. Calls after the first
  // do nothing more.
  void Shutdown();
  GGlobal(const GGlobal&) = delete;
  GGlobal& operator=(const GGlobal&) = delete;

  // The application object in use: the last one made, until it is destroyed.
  static GGlobal* Current();

  // Starts the engine (see gglobal_init.cpp for the order): true when it is
  // initialised, also when it already was. False after a failure, whose
  // report is the halt text (also in the error log), or when another thread
  // held the global mutex for 20 s.
  bool Init();
  bool IsInitialised() const { return initialised_.load(); }
  // The last start failed (and no start has succeeded since).
  bool HasFailedToStart() const { return start_failed_.load(); }
  // Reads the instance's settings into the members (strictly when hosted)
  // and builds the sysinfo access list.
  virtual void LoadSettings();

  // Runs one request of a host on the calling thread; the HSE status. Waits
  // while a restart holds the engine. Once the application is unhealthy,
  // every request ends with HSE_REQ_REPORT_UNHEALTHY to the host.
  DWORD ProcessRequest(EXTENSION_CONTROL_BLOCK* ecb);

  // The calling thread's per-thread object; without one, made when `create`
  // is set, else null. The slot remembers it until the request ends.
  GThread* GetThread(bool create);
  GThread* AttachThread();
  // Forgets the calling thread's slot: its next lookup goes through the map.
  void ClearThreadSlot();
  // Forgets every thread's slot at once (an engine reset).
  void RenewThreadSlots();
  // The collection's pass over the threads (the background thread's run):
  // per-thread objects of ended threads are deleted, live ones checked for
  // work to cancel (GThread::GC). Gives up when the map is busy for 100 ms.
  // False when the map was busy.
  bool CollectThreads();
  size_t GetThreadCount();
  // Calls `visit` for every entry of the thread map, in no order, while
  // holding the map's lock: `visit` must not wait for anything a request
  // holds (the threads page builds its rows here and writes them after).
  // `buckets` gets the map's bucket count.
  void VisitThreads(const std::function<void(unsigned long id, GThread* thread)>& visit, size_t* buckets);
  // The request the thread `id` serves now; null when the map has no such
  // thread or it serves none.
  refptr<ThreadRequest> FindServedRequest(unsigned long id);

  // Initialised and not halted.
  bool IsHealthy() const;
  // Halts the application with `text`; only the first call counts.
  void SetUnhealthy(const GStr& text) override;
  // Halts the application with a dated report of `message` (who, when,
  // which request) and reports it unhealthy, at once to the host of the
  // thread's request.
  void UnrecoverableError(const GStr& message) override;
  // Sets the unhealthy report unless one is set ("Application has been
  // marked as unhealthy!" for null) and flushes every thread's trace.
  void MarkUnhealthy(const char* text);
  // Why the application does not serve: the failed start's report, or what
  // halted it.
  GStr GetHaltText();
  // Why the last start failed, as a host tells its console or its log: the
  // error's text without stack or markup (console_text.h).
  GStr GetStartFailure();
  // The unhealthy report; "" while the application is healthy.
  GStr GetUnhealthyReport() const;

  // Raises W002 "Mutex timeout" at "<source>:<line>" with the stack dumps of
  // the other engine threads in "threadinfo"; every trace in the thread map
  // is marked erroneous.
  [[noreturn]] void ThrowMutexTimeout(const char* source, int line);
  // The same at a location named in full (the foundation's locks).
  [[noreturn]] void ThrowMutexTimeout(const char* location) override;
  // Raises C005 for the application data file; `detail` (may be null)
  // becomes a debug line.
  [[noreturn]] void ThrowInvalidDataFile(const char* detail) override;

  // The background thread: the running one of the current generation (the
  // restart count), else null without `create`; with it, one of an older
  // generation is stopped, one that ended is deleted, a stuck one abandoned,
  // and a new one made and started. Null without a background factory, and
  // without `create` once shutting down.
  BackgroundWorker* GetBackgroundThread(bool create);
  // Has the background thread restart the engine at its next wake-up.
  void ScheduleRestart();
  bool IsRestartScheduled() const { return restart_scheduled_.load(); }
  // Drops the engine's shared parts once no request runs (see
  // gglobal_restart.cpp): true when done (or shutting down), false to be
  // tried again later. The engine is then uninitialised until Init.
  bool Restart();
  // After a restart that followed a hand-over: the engine stays down, its
  // halt text and the error log saying that a newer process of the instance
  // serves it.
  void StayHandedOver();
  // What a restart and the destructor drop (nothing when not initialised);
  // the engine is no longer halted.
  void Reset();
  // One collection run of the background thread; `thorough` while no
  // request runs. Heavier parts take turns over ten runs.
  void GC(bool thorough);
  // Marks every cached object dirty, reloads the central catalogues and
  // drops the database contexts (made again at once).
  void SetAllDirty();
  // Re-reads a table's metadata in every database context.
  void ReinitTable(const char* table);
  // The packaged application data file changed on disk.
  void DataFileChanged();
  // The instance's settings changed in the registry.
  void SettingsChanged() { settings_changed_.store(true); }
  bool HaveSettingsChanged() const { return settings_changed_.load(); }
  bool HasDataFileChanged() const { return data_changed_.load(); }
  // Local time of the last restart ("" before any).
  GStr GetRestartedDate();
  GStr GetCacheFlushedDate();

  // How long the background thread's current run has lasted (ms); 0 when
  // there is none.
  double BackgroundRunTime();
  // The next number for a URL of the application, from 1.
  int32_t NextURLNumber();
  // The number the next URL gets (the session store's reload).
  void SetNextURLNumber(int32_t number);
  // The next request's number: 1 for the first request of the process.
  int32_t NextRequestNumber();
  // Requests numbered so far.
  int32_t GetRequestCount() const { return static_cast<int32_t>(request_counter_.load()); }

  // The operating system's name, " x64" added on x86_64 machines.
  void ReadProductName();
  GStr GetProductName();

  // Checks the application data file (when hosted and one is configured)
  // and reads it into the object cache; raises C006 when it does not open,
  // C005 when it is damaged.
  void LoadAppData();
  // Whether the data file's last 32 bytes are the lower-case hex MD5 of the
  // signature text and every byte before them; `digest`, when given, gets
  // the digest on a match, else "". False for a file that does not open or
  // is too short to hold anything besides a digest.
  bool CheckDataFileDigest(GStr* digest);
  // The data file's information text ("" without one) and record (or null).
  GStr GetAppDataText();
  refptr<ZenItem> GetAppDataInfo();
  int32_t GetDataFileVersion();

  // The shared parts, made on first use under the global mutex.
  GCache* GetCache() override;
  // The object cache when one is made; null (and none made) otherwise.
  GCache* FindCache() { return cache_.load(); }
  // Null without a database layer.
  DBLayerEnv* GetDBEnv();
  // Null without an action layer (CreateAction answers null).
  GAction* GetAction();
  // Null without a session layer (CreateSessionManager answers null).
  GSessionManager* GetSessionManager();
  // Counts the requests running at once ("userlimit").
  GSemaphore* GetRequestSemaphore();
  // The character tables of the engine's regular expressions (code page
  // 1252, never the process locale).
  const uint8_t* GetRegexpTables();
  // The built-in functions: the registry the function library installed at
  // start-up (it is made there, not here); null while none is.
  FunctionRegistry* ZenFuncPtr() { return CurrentFunctionRegistry(); }
  // The translations, brought up to date when dirty; null without them.
  refptr<GCTranslation> GetTranslation();

  // The database context `name` (null or "default" in any case: the
  // configured default; its own name works too), made on first use from
  // `connection_string` or the registry; with `no_init` it is not
  // initialised and not refused. Null when no default is configured or
  // there is no database layer; D015 for a context that is not valid.
  refptr<DBLayerContext> GetDBContext(const char* name, const char* connection_string, bool no_init);
  // The table of a context (null: the default); null without the context,
  // and with `must_exist` when the database has no such table.
  refptr<DBLayerTable> GetDBTable(const char* table, const char* context, bool must_exist);
  // Reads the table lists of the default and every named context again.
  void InitAllTables(bool flag);
  // The default context when it is made (else null), and the named ones in
  // the order they were made, for the system-information page.
  refptr<DBLayerContext> FindDefaultContext();
  std::vector<refptr<DBLayerContext>> GetNamedContexts();
  // Drops the default and every named context under the global mutex (W002
  // after 30 s), then makes the default one again.
  void FlushDBContexts();

  // The request a thread serves whose number is `number`; null when none.
  // Every thread gets its request without control block on the way.
  refptr<ThreadRequest> FindRequestById(int32_t number);
  // A list of the statistics of the running requests (of `session`, when
  // given): those whose output is open or that ignore disconnects.
  refptr<ZenItem> FindRequests(GSession* session);

  // What start-up read and found.
  GStr GetModuleName() const { return module_name_; }
  // When this application object was made (seconds since the epoch).
  int64_t GetStartTime() const { return started_at_; }
  // Whether this process serves the instance (the default): its background
  // thread takes the instance over from an older process of it and hands it
  // on to a newer one. A diagnostic host (strovane-cli request, init) runs
  // beside a live engine and leaves it alone. Set before Init.
  void SetServesInstance(bool serves) { serves_instance_ = serves; }
  bool ServesInstance() const { return serves_instance_; }
  AppSettings GetSettings();
  AppTableFlags GetTableFlags();
  // Clients allowed to the system-information pages: "127.0.0.1" until the
  // settings say otherwise, also when the start failed before them.
  std::shared_ptr<const HostAcl> GetSysinfoAcl();
  // The restricted file store of the settings (its root "" without one),
  // with its usage counter; the store functions reach it as the current
  // application's (CurrentRfsStore).
  std::shared_ptr<RfsStore> GetRfsStore();
  // The expression log, made at start-up when the default database has the
  // table "exprlog"; null otherwise. Shared: a request holding it keeps it.
  std::shared_ptr<Exprlog> GetExprlog() const { return exprlog_.load(); }
  // The request log in the database, made at start-up when the default
  // database has the tables "reqlog_string" and "reqlog_row"; null
  // otherwise. Kept across a restart, so that no queued row is lost.
  std::shared_ptr<DBRequestLog> GetRequestLog() const { return request_log_.load(); }
  // The query log, made at start-up when the default database has the
  // table "querylog"; null otherwise. Kept across a restart.
  std::shared_ptr<DBQueryLog> GetQueryLog() const { return query_log_.load(); }
  refptr<GTSScope> GetApplicationScope();
  refptr<GCComponents> GetComponents();
  refptr<GCIdentity> GetIdentities();
  refptr<GCParam> GetParams();
  refptr<GCErrors> GetErrorTexts();
  int32_t GetRestartCount() const { return restart_count_.load(); }

  // Sleeps `ms` without counting the calling thread as active: a timed
  // wait, never one that runs queued work.
  void Sleep(uint32_t ms);
  // What Sleep waits with (null: the thread's timed sleep); tests record.
  using Sleeper = std::function<void(uint32_t ms)>;
  void SetSleeper(Sleeper sleeper);
  // Adds `delta` to the threads doing work of their own (the background
  // thread while it runs), or to the requests waiting for admission; the
  // new count.
  int32_t AddActiveCount(int32_t delta);
  int32_t AddQueuedCount(int32_t delta);

  // Rounds of the password hash a second, timed at the first start; the
  // password functions read it to choose a cost and raise it as they learn.
  double GetPasswordHashSpeed() const { return password_hash_speed_.load(); }
  // Stores `speed` when it is above the one kept.
  void RaisePasswordHashSpeed(double speed);

  // The engine clock: seconds since the epoch, refreshed at every entry and
  // by the statistics.
  int64_t GetClock() const override;
  void RefreshClock();

  // The bucket of the running minute with one more open request.
  StatsBucket* OpenBucket();
  // The bucket of the running minute, after moving an ended one to the
  // finished list; the caller holds the statistics lock.
  StatsBucket* GetCurrentBucket();
  // The finished buckets before the first one a request still holds, cut
  // off the list, oldest first; null when there are none.
  std::unique_ptr<StatsBucket> TakeFinishedBuckets();
  void AddBucketTimes(StatsBucket* bucket, double kernel_ms, double user_ms);
  // Counts one finished request in the running minute.
  void AddBucketRequest(bool cache_hit, bool parsed, double wall_ms, double kernel_ms, double user_ms);
  void SetQueuedRequests(int32_t queued);
  // The application's run statistics (requests, bytes, times).
  GProfile& GetProfile() { return profile_; }
  // Counts a finished request of error level 0 to 4 (others are ignored)
  // and notes the engine clock as that level's last occurrence.
  void CountErrorLevel(int32_t level);
  int64_t GetErrorLevelCount(int32_t level) const;
  // Engine clock of the level's last request; 0 before any.
  int64_t GetErrorLevelTime(int32_t level) const;
  // Feeds the load averages ("sys::load"/"requests" over 60, 300 and 1800 s)
  // with the active-seconds since the last update and raises the minute's
  // peak to `active`.
  void UpdateLoad(int32_t active);
  Rates& GetRates() { return rates_; }

  // TraceEnvironment and ApplicationHooks: the settings' log directory.
  GStr GetLogDirectory() override;
  // The run-time override when one is set (0 and up), else the setting.
  int32_t GetTraceOptions() override;
  void SetTraceOptionsOverride(int32_t options) { trace_options_override_.store(options); }
  // The setting "clipboard": the store the clipboard functions use ("none"
  // or empty: none, every use fails; "memory": one store of the process).
  GStr GetClipboardStore();
  // Halted once the application is unhealthy.
  bool IsHalted() override;

  // ApplicationHooks.
  void SetCurrentTime(time_t now) override;
  GStr GetErrorLogPattern() override;
  GStr GetRequestLogPattern() override;
  const RunAsCredentials* GetRunAs() override;
  void SetRunAs(const RunAsCredentials& run_as) override;
  // From the parameter catalogue; false without one.
  bool GetParameter(const char* name, GStr& value) override;

  // ThreadApplication.
  TraceEnvironment* GetTraceEnvironment() override { return this; }
  // Through the installed request factory; null without one.
  refptr<ThreadRequest> CreateRequest(EXTENSION_CONTROL_BLOCK* ecb, GThread& thread) override;

 protected:
  // Makes the calling thread's per-thread object.
  virtual GThread* CreateThread();
  // Makes the action handler through the installed factory; null without one.
  virtual GAction* CreateAction();
  // Called at the end of a successful Init; nothing here.
  virtual void InitDone();
  // Makes the session manager through the installed factory; null without one.
  virtual GSessionManager* CreateSessionManager();

 private:
  friend class GGlobalTestAccess;

  static uint64_t NewSlotGeneration();
  // The calling thread's error state, for the foundation.
  static ThreadErrorState* CurrentThreadState();
  // The calling thread's object (made on first need), for the values.
  static ValuesThread* CallingValuesThread();
  // The application's error texts of a code in the request's language (the
  // table "errors"), for the texts of every coded error.
  static bool LookupErrorText(char letter, int number, RequestView* request, GStr& title, GStr& details);
  // Flushes every trace file after a processor exception.
  static void FlushTracesAfterFault();
  // The allocation-failure handler: W004.
  static void OutOfMemoryHandler();

  // Deletes the retired background threads whose threads have ended.
  // Under the global mutex.
  void DeleteRetiredBackground();
  // Retires the background thread `bg` (the member): asked to stop, it is
  // deleted once its thread has ended.
  void RetireBackground(BackgroundWorker* bg);
  // Reset's drops, also run by the destructor whatever the state.
  void DropSharedParts();
  // Counts the per-thread objects serving a request: restart-aware ones
  // and the others.
  void CountRunningRequests(int& long_running, int& normal);
  // The database contexts, for the collection's database round.
  void CollectContexts();
  // Whether the default context has fewer than 2 connections in use: the
  // collection writes the log tables only then.
  bool IsDefaultContextQuiet();
  // The session manager's forced final collection, on a thread the engine
  // knows; a failure goes to the error log.
  void CollectSessionsFinally(GSessionManager& sessions);

  // Init's steps, in their order; raise on failure.
  void RunInitSteps();
  void WriteStartLine();
  void TimePasswordHash(GTraceModule& trace);
  void LoadComponents();
  // Steps 13 to 23: the catalogues the default database provides.
  void ProbeTables();
  refptr<GCIdentity> ProbeIdentities(GCache& cache);
  void MakeApplicationScope();
  bool TableExists(const char* table);
  // A plain cached object `name` kept in the cache; null when the layer
  // makes none.
  refptr<GCacheObj> InsertPlainObject(GCache& cache, const char* name);
  // The halt text and the error-log report of a failed start, and its
  // reason for the host to tell.
  void RecordInitFailure(const GStr& text, const GStr& reason);
  void KeepWatchingAfterFailure();

  // A copy of a member guarded by `members_lock_`.
  template <class T>
  T ReadMember(const T& member) {
    std::lock_guard<GCriticalSection> guard(members_lock_);
    return member;
  }

  // The shared part in `member`, made by `make` under the global mutex when
  // absent; W002 at `line` when the mutex is not had.
  template <class T, class Make>
  T* MakeShared(std::atomic<T*>& member, int line, Make make);
  refptr<DBLayerContext> MakeDefaultContext(const GStr& key, const char* connection_string, bool no_init);
  refptr<DBLayerContext> FindOrMakeContext(const GStr& key, const char* connection_string, bool no_init);
  DBLayerContext* FindPartner(const DBLayerContext& context);

  // W002's text of the other threads' stacks.
  GStr CollectThreadInfo();
  [[noreturn]] void RaiseMutexTimeout(const GStr& location);

  // FlushUnbuffered on every thread's tracer; gives up when the thread map
  // is busy for `wait_ms`.
  void FlushAllTraces(uint32_t wait_ms);
  // The object in the map for the calling thread; one of an ended thread
  // with the same id is put aside for the collection. Holds `threadcs_`.
  GThread* FindCallingThread(unsigned long thread_id);
  // Takes the error log's name anew once a minute, for fault reports.
  void RefreshFaultLog(int64_t now);
  void AddQueueTime(StatsBucket& bucket, int64_t now_ms);
  // The first report stays.
  void SetUnhealthyReport(const GStr& text);

  const bool hosted_;
  bool serves_instance_ = true;
  std::atomic<bool> start_failed_{false};
  GStr module_name_;
  ApplicationHooks* previous_application_;
  std::new_handler previous_new_handler_;
  uint32_t global_wait_ms_ = kGlobalMutexWaitMs;  // shortened by tests

  GRWLock restart_lock_;
  std::atomic<int64_t> clock_{0};
  int64_t started_at_ = 0;
  std::atomic<int64_t> fault_log_minute_{-1};
  std::atomic<int32_t> restart_count_{0};
  std::atomic<double> password_hash_speed_{0};

  GCriticalSection threadcs_;
  std::unordered_map<unsigned long, GThread*> threads_;
  std::vector<GThread*> retired_threads_;  // of ended threads whose id came back
  std::atomic<uint64_t> slot_generation_;

  std::atomic<bool> initialised_{false};
  std::atomic<bool> halted_{false};
  GCriticalSection health_lock_;
  GStr halt_text_;
  GStr start_failure_;  // under health_lock_
  std::atomic<GStr*> unhealthy_report_{nullptr};  // set once, never changed

  // What the settings and start-up set; guarded by `members_lock_`.
  GCriticalSection members_lock_;
  AppSettings settings_;
  AppTableFlags table_flags_;
  std::atomic<std::shared_ptr<Exprlog>> exprlog_;
  std::atomic<std::shared_ptr<DBRequestLog>> request_log_;
  std::atomic<std::shared_ptr<DBQueryLog>> query_log_;
  std::optional<RunAsCredentials> run_as_;
  std::shared_ptr<const HostAcl> sysinfo_acl_;
  std::shared_ptr<RfsStore> rfs_store_ = std::make_shared<RfsStore>(GStr(), RfsStore::kReadOnly);
  GStr product_name_;
  int32_t data_file_version_ = 0;
  GStr app_data_text_;
  refptr<ZenItem> app_data_info_;
  refptr<GTSScope> application_scope_;
  refptr<GCComponents> components_;
  refptr<GCIdentity> identities_;
  refptr<GCParam> params_;
  refptr<GCErrors> error_texts_;
  refptr<GCTranslation> translation_;
  std::atomic<uint32_t> trace_options_{0};
  std::atomic<int32_t> trace_options_override_{-1};

  // The shared parts made on first use; owned here.
  std::atomic<GCache*> cache_{nullptr};
  std::atomic<DBLayerEnv*> db_env_{nullptr};
  std::atomic<GAction*> action_{nullptr};
  std::atomic<GSessionManager*> session_manager_{nullptr};
  std::atomic<GSemaphore*> request_semaphore_{nullptr};
  std::atomic<const uint8_t*> regexp_tables_{nullptr};
  // The default context holds one reference; the named ones (in the order
  // they were made) are guarded by the global mutex.
  std::atomic<DBLayerContext*> default_context_{nullptr};
  std::vector<refptr<DBLayerContext>> contexts_;
  int32_t next_url_number_ = 1;
  std::atomic<uint32_t> request_counter_{0};

  std::unique_ptr<DNSCache> dns_cache_;
  std::atomic<int32_t> active_count_{0};
  std::atomic<int32_t> queued_count_{0};
  GCriticalSection stats_lock_;
  std::unique_ptr<StatsBucket> current_bucket_;
  std::unique_ptr<StatsBucket> finished_buckets_;
  int32_t last_active_count_ = 0;
  std::atomic<bool> shutting_down_{false};
  std::atomic<bool> restart_scheduled_{false};
  std::atomic<bool> settings_changed_{false};
  std::atomic<bool> data_changed_{false};
  GStr restarted_date_;      // guarded by members_lock_
  GStr cache_flushed_date_;  // guarded by members_lock_
  // Counted atomically: an abandoned background thread may still be in its
  // last collection while its successor starts one.
  std::atomic<uint64_t> gc_passes_{0};
  // The background thread of the current generation; older or abandoned
  // ones wait in `retired_background_` until their threads end. Both
  // changed under the global mutex.
  std::atomic<BackgroundWorker*> bgthread_{nullptr};
  std::vector<std::unique_ptr<BackgroundWorker>> retired_background_;
  int64_t last_load_update_ms_;
  Rates rates_;
  Sleeper sleeper_;
  GProfile profile_;
  static constexpr int kErrorLevels = 5;
  std::atomic<int64_t> error_level_counts_[kErrorLevels] = {};
  std::atomic<int64_t> error_level_times_[kErrorLevels] = {};
};

template <class T, class Make>
T* GGlobal::MakeShared(std::atomic<T*>& member, int line, Make make) {
  if (T* part = member.load(std::memory_order_acquire)) return part;
  GMutex::GLock lock(GetMutex(), global_wait_ms_);
  if (!lock) ThrowMutexTimeout("global", line);
  T* part = member.load(std::memory_order_relaxed);
  if (!part) {
    part = make();
    member.store(part, std::memory_order_release);
  }
  return part;
}
