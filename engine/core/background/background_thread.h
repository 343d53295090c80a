// BackgroundThread: the engine's one housekeeping thread.
//
// It runs at the lowest priority and does, in passes, what must not slow a
// request down: the application object's collection, the statistics
// database, the buffered request-log file, reloads of changed source files
// and of cached objects other processes changed, the re-check of the
// application data file, the engine restart when its settings or data
// change (or a newer process of the instance asks), and table refreshes.
//
// It waits in one poll over its wake event, the instance key's registry
// watch, the hand-over name and the two directory watches: at most 60 s,
// 5 s while requests run or log text is unwritten, 1 s while source changes
// or a restart are pending. A collection pass is due every 120 s while idle
// (thorough) and every 5 s while requests run (light); a pass that has run
// for 10 s leaves out the rest. Every time is read from the current clock.
//
// Made, started and replaced by the application object (GetBackgroundThread).
// Other threads wake it, set its flags, and hand it request-log text.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/background/change_watch.h"
#include "engine/core/background/handover.h"
#include "engine/core/background/request_log_buffer.h"
#include "engine/core/global/gglobal.h"
#include "engine/foundation/registry/gregkey.h"
#include "platform/threads/event.h"
#include "platform/registry/registry_store.h"

// The longest wait: when requests run or log text is unwritten, and when
// changes or a restart are pending.
int BackgroundWaitLimitMs(bool changes_or_restart_pending, bool requests_or_unwritten_log);

class BackgroundThread final : public BackgroundWorker {
 public:
  static constexpr int64_t kIdlePassSeconds = 120;
  static constexpr int64_t kBusyPassSeconds = 5;
  static constexpr int64_t kFirstPassSeconds = 60;
  static constexpr int64_t kCheckSeconds = 30;
  static constexpr double kPassBudgetMs = 10000;
  static constexpr int64_t kStuckSeconds = 300;

  // `handover`: the process's (HandOver::Process()) unless a test simulates
  // another process.
  explicit BackgroundThread(GGlobal& global, HandOver& handover = HandOver::Process());
  ~BackgroundThread() override;

  void Start() override;
  void Wake() override;
  void RequestRestart() override;
  void RequestTableRefresh() override;
  void SignalStop() override;
  void Stop() override;
  bool IsRunning() override { return running_.load(); }
  bool IsStuck() override;
  double GetRunTime() override;
  void CloseLogfiles() override;
  unsigned long GetThreadId() override { return thread_id_.load(); }

  // The request-log buffer that requests write to.
  RequestLogBuffer& GetRequestLog() { return log_; }
  void BeginRequest() { log_.BeginRequest(); }
  void EndRequest(int64_t line_position) { log_.EndRequest(line_position); }

  // Passes done so far.
  uint64_t GetPassCount();
  // The pass count once a pass begun after this call is done: that pass
  // sees everything done before the call. Wake (or a wake-up of another
  // kind) makes such a pass come.
  uint64_t NextPassEnd();
  // Waits until `count` passes are done; false when the thread ended first
  // or `timeout_ms` passed.
  bool AwaitPasses(uint64_t count, uint32_t timeout_ms = platform::kInfinite);
  // Waits until the thread has ended by itself (a restart or a replacement).
  void AwaitEnd();
  // When the next collection pass is due (seconds since 1970).
  int64_t GetNextPassTime() const { return next_pass_.load(); }

 private:
  // What ended a wait.
  struct WaitResult {
    bool failed = false;
    bool timeout = false;
    bool registry = false;
    bool handover = false;
    bool source = false;
    bool shared = false;
    uint32_t Reason() const;
  };

  void ThreadProc();
  void InitThread();
  void Run();
  WaitResult Wait(int limit_ms);
  // One pass after a wait; false when the loop is to end.
  bool RunPass(const WaitResult& result);
  bool Process(const WaitResult& result);
  void ProcessGuarded(const WaitResult& result);
  void RunCollection(int64_t now, int32_t running);
  void CheckDataFile();
  void FlushRRD();
  void StartWatches();
  void UpdateLoad(int32_t delta) { global_.UpdateLoad(global_.AddActiveCount(delta)); }
  int64_t Now() const;
  void PassBegun();
  void PassDone();

  GGlobal& global_;
  HandOver& handover_;
  std::string handover_name_;  // empty: the engine takes no part in hand-overs
  int handover_fd_ = -1;
  RequestLogBuffer log_;
  std::unique_ptr<platform::Event> wake_;
  // A wake while the thread is awake only leaves a note that it reads before
  // it sleeps again: requests wake it twice each, and the system call and
  // the cross-processor wake-up cost more than the thread's pass.
  std::atomic<bool> wake_pending_{false};
  std::atomic<bool> asleep_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> restart_{false};
  std::atomic<bool> table_refresh_{false};
  std::atomic<bool> stuck_reported_{false};

  GThread* thread_object_ = nullptr;
  std::unique_ptr<GRegKey> key_;
  std::unique_ptr<platform::RegistryWatch> registry_watch_;
  ChangeWatch source_{ChangeWatch::Kind::kSource};
  ChangeWatch shared_{ChangeWatch::Kind::kShared};
  GStr data_file_;
  int64_t data_file_time_ = -1;  // -1: no data file watched

  std::atomic<int64_t> next_pass_;
  int64_t next_log_close_;
  std::atomic<int64_t> run_start_ms_{-1};  // monotonic; -1 while idle

  std::thread thread_;
  // One flush of the statistics database at a time: the thread's own and
  // CloseLogfiles on a restarting thread would both create a missing
  // database (the later create wiping what the earlier wrote) or write their
  // minutes out of order (rrdtool refuses the older one).
  std::mutex rrd_lock_;

  std::atomic<bool> running_{false};  // cleared under state_lock_, for the waiters
  std::atomic<unsigned long> thread_id_{0};
  std::mutex state_lock_;
  std::condition_variable state_changed_;
  bool started_ = false;
  uint64_t passes_begun_ = 0;
  uint64_t passes_ = 0;
};

// Makes background threads the application's (its factory) and lets the
// DNS cache wake the application's thread and read its run time.
void InstallBackgroundThread();
