// GGlobal: the application object, one per engine instance.
//
// Hosts enter the engine through ProcessRequest with a filled extension
// control block; the request runs on the calling thread, which finds its
// per-thread object (GThread) through a thread-local slot backed by the
// thread map. The object also keeps the application's health (halted with a
// text; an "unhealthy" report that, once set, goes to the host after every
// request), the engine clock, and the per-minute statistics buckets and load
// averages that requests feed.
//
// Start-up, settings and the shared parts made on demand extend this class
// (Init); until they are there, the trace environment's log directory and
// options are left to a derived class, and without a request layer
// (CreateRequest answers null) every request is refused with status 500.
//
// Thread-safe. Lock order: the restart lock (as reader, for a request's whole
// run) before everything else; the thread map's lock is never held while a
// request runs; the statistics lock is taken last.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/refptr.h"
#include "engine/core/ecb/extension_control_block.h"
#include "engine/core/global/stats_bucket.h"
#include "engine/core/stats/rates.h"
#include "engine/core/thread/gthread.h"
#include "engine/core/thread/thread_application.h"
#include "engine/core/trace/trace_environment.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/sync/grwlock.h"
#include "engine/foundation/text/gstr.h"

class GGlobal : public ThreadApplication, public TraceEnvironment {
 public:
  // MarkUnhealthy waits this long for the thread map to flush the traces.
  static constexpr uint32_t kMarkUnhealthyWaitMs = 1000;
  // The collection's thread pass waits this long for the thread map.
  static constexpr uint32_t kCollectWaitMs = 100;

  // Makes this the application object in use (Current), the one the
  // foundation asks for the calling thread's error state, and installs the
  // reports of processor exceptions.
  GGlobal();
  ~GGlobal() override;
  GGlobal(const GGlobal&) = delete;
  GGlobal& operator=(const GGlobal&) = delete;

  // The application object in use: the last one made, until it is destroyed.
  static GGlobal* Current();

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
  void CollectThreads();
  size_t GetThreadCount();

  // Initialised and not halted.
  bool IsHealthy() const;
  // Halts the application with `text`; only the first call counts.
  void SetUnhealthy(const GStr& text);
  // Halts the application with a dated report of `message` (who, when,
  // which request) and reports it unhealthy, at once to the host of the
  // thread's request.
  void UnrecoverableError(const GStr& message);
  // Sets the unhealthy report unless one is set ("Application has been
  // marked as unhealthy!" for null) and flushes every thread's trace.
  void MarkUnhealthy(const char* text);
  GStr GetHaltText();
  // The unhealthy report; "" while the application is healthy.
  GStr GetUnhealthyReport() const;

  // Sleeps `ms` without counting the calling thread as active.
  void Sleep(uint32_t ms);
  // Adds `delta` to the threads doing work of their own (the background
  // thread while it runs), or to the requests waiting for admission; the
  // new count.
  int32_t AddActiveCount(int32_t delta);
  int32_t AddQueuedCount(int32_t delta);

  // The engine clock: seconds since the epoch, refreshed at every entry and
  // by the statistics.
  int64_t GetClock() const override;
  void RefreshClock();

  // The bucket of the running minute with one more open request.
  StatsBucket* OpenBucket();
  // The bucket of the running minute, after moving an ended one to the
  // finished list; the caller holds GetStatsLock().
  StatsBucket* GetCurrentBucket();
  // The finished buckets before the first one a request still holds, cut
  // off the list, oldest first; null when there are none.
  std::unique_ptr<StatsBucket> TakeFinishedBuckets();
  void AddBucketTimes(StatsBucket* bucket, double kernel_ms, double user_ms);
  // Counts one finished request in the running minute.
  void AddBucketRequest(bool cache_hit, bool parsed, double wall_ms, double kernel_ms, double user_ms);
  void SetQueuedRequests(int32_t queued);
  // Feeds the load averages ("sys::load"/"requests" over 60, 300 and 1800 s)
  // with the active-seconds since the last update and raises the minute's
  // peak to `active`.
  void UpdateLoad(int32_t active);
  GCriticalSection& GetStatsLock() { return stats_lock_; }
  Rates& GetRates() { return rates_; }

  // TraceEnvironment: halted once the application is unhealthy.
  bool IsHalted() override;

  // ThreadApplication.
  TraceEnvironment* GetTraceEnvironment() override { return this; }
  // Null: this application object has no request layer.
  refptr<ThreadRequest> CreateRequest(EXTENSION_CONTROL_BLOCK* ecb, GThread& thread) override;

 protected:
  // Makes the calling thread's per-thread object.
  virtual GThread* CreateThread();

 private:
  friend class GGlobalTestAccess;

  static uint64_t NewSlotGeneration();
  // The calling thread's error state, for the foundation.
  static ThreadErrorState* CurrentThreadState();
  // The calling thread's object (made on first need), for the values.
  static ValuesThread* CallingValuesThread();
  // Flushes every trace file after a processor exception.
  static void FlushTracesAfterFault();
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

  GRWLock restart_lock_;
  std::atomic<int64_t> clock_{0};
  std::atomic<int64_t> fault_log_minute_{-1};

  GCriticalSection threadcs_;
  std::unordered_map<unsigned long, GThread*> threads_;
  std::vector<GThread*> retired_threads_;  // of ended threads whose id came back
  std::atomic<uint64_t> slot_generation_;

  std::atomic<bool> initialised_{false};
  std::atomic<bool> halted_{false};
  GCriticalSection health_lock_;
  GStr halt_text_;
  std::atomic<GStr*> unhealthy_report_{nullptr};  // set once, never changed

  std::atomic<int32_t> active_count_{0};
  std::atomic<int32_t> queued_count_{0};
  GCriticalSection stats_lock_;
  std::unique_ptr<StatsBucket> current_bucket_;
  std::unique_ptr<StatsBucket> finished_buckets_;
  int32_t last_active_count_ = 0;
  int64_t last_load_update_ms_;
  Rates rates_;
};
