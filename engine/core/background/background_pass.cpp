// The background thread's loop and its passes.
#include <sys/stat.h>

#include <memory>
#include <mutex>

#include "engine/core/background/background_thread.h"
#include "engine/core/background/change_reload.h"
#include "engine/core/stats/rrd/rrd_database.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/foundation/errors/exception_report.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/time/gdatetime.h"
#include "platform/time/clock.h"

namespace {

constexpr int64_t kHour = 3600;

// The application object's finished statistics minutes.
class GlobalBuckets final : public FinishedBucketSource {
 public:
  explicit GlobalBuckets(GGlobal& global) : global_(global) {}
  // Ownership of the buckets moves to the caller.
  std::unique_ptr<StatsBucket> TakeFinishedBuckets() override { return global_.TakeFinishedBuckets(); }

 private:
  // Not owned; the application object must outlive this adapter, which FlushRRD keeps on its
  // stack.
  GGlobal& global_;
};

GStr LocalTimeWithMilliseconds() {
  GDateTime now;
  now.SetNow();
  return now.Format(nullptr, 3);
}

}  // namespace

// Each turn waits and then runs one pass. The load is raised while the thread works and lowered
// while it waits. Every way out of the loop leaves it raised, so the single UpdateLoad(-1) at the
// end balances it; a new exit must keep to that.
void BackgroundThread::Run() {
  int64_t next_check = Now() + kCheckSeconds;
  UpdateLoad(1);
  while (!stop_.load()) {
    const bool pending = source_.HasPending() || restart_.load();
    const bool busy = log_.GetRunningRequests() > 0 || log_.HasUnwrittenText();
    UpdateLoad(-1);
    const WaitResult result = Wait(BackgroundWaitLimitMs(pending, busy));
    PassBegun();
    UpdateLoad(1);
    // A stop request or a failed wait ends the thread without another pass, but the closing and
    // flushing after the loop still happen.
    if (stop_.load() || result.failed) break;
    if (Now() > next_check) {
      if (global_.GetBackgroundThread(false) != this) break;  // replaced
      next_check = Now() + kCheckSeconds;
      // Sets the flag only; RunPass, later in this same turn, carries the restart out.
      if (global_.IsRestartScheduled()) restart_.store(true);
    }
    const bool go_on = RunPass(result);
    PassDone();
    if (!go_on) break;
  }
  log_.CloseLogfiles();
  FlushRRD();
  // Whatever the time budget: the rows would be lost with the engine.
  if (std::shared_ptr<DBRequestLog> requests = global_.GetRequestLog()) requests->Flush(true);
  if (std::shared_ptr<DBQueryLog> queries = global_.GetQueryLog()) queries->Flush(true);
  UpdateLoad(-1);
}

// Returns false only after a restart of the engine, which ends Run.
bool BackgroundThread::RunPass(const WaitResult& result) {
  // Marks the start of the pass; both returns set it back to -1. Monotonic time keeps clock
  // changes out of the measured run time.
  run_start_ms_.store(static_cast<int64_t>(platform::CurrentClock().MonotonicMs()));
  GTraceModule trace(thread_object_->GetTracer(), "BackgroundThread::Run", "started at %s",
                     LocalTimeWithMilliseconds().c_str());
  // Restart comes last in the condition, so it is not tried once a stop is requested. If it
  // returns false, the flag stays set and the next pass tries again.
  if (restart_.load() && !stop_.load() && global_.Restart()) {
    // The engine starts again at once: requests are not turned away until
    // the host restarts. A process that handed the instance over stays
    // down: the newer process serves it alone.
    restart_.store(false);
    if (handover_.HasYielded()) {
      global_.StayHandedOver();
    } else {
      global_.Init();
    }
    run_start_ms_.store(-1);
    return false;
  }
  // Reading and clearing in one step keeps a request that arrives during the refresh for the next
  // pass.
  if (table_refresh_.exchange(false)) global_.InitAllTables(true);
  if (result.handover) {
    // The restart itself happens at the start of the next pass; this one skips Process.
    restart_.store(true);  // the hand-over logged the request
  } else {
    ProcessGuarded(result);
  }
  const int64_t now = Now();
  if (log_.FlushOrClose(result.timeout || now >= next_log_close_)) {
    FlushRRD();
    // Rounds up to the next full hour, always later than now: 7300 gives 10800, and so does
    // exactly 7200.
    next_log_close_ = (now + kHour) / kHour * kHour;
  }
  run_start_ms_.store(-1);
  if (!handover_name_.empty()) handover_fd_ = handover_.Retake(handover_name_);
  return true;
}

// A GFatalExc costs just the current pass: it is logged and the loop goes on. It is thrown as a
// pointer, so the unique_ptr takes it over and deletes it.
void BackgroundThread::ProcessGuarded(const WaitResult& result) {
  try {
    if (!Process(result)) stop_.store(true);
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> failure(raised);
    ReportToErrorLog(*failure);
  }
}

bool BackgroundThread::Process(const WaitResult& result) {
  GTraceModule trace(thread_object_->GetTracer(), "BackgroundThread::Process", "reason=0x%X", result.Reason());
  // Read once, so that all steps of the pass judge by the same time.
  const int64_t now = Now();
  global_.SetCurrentTime(static_cast<time_t>(now));
  thread_object_->SetGenerator(nullptr);
  const int32_t running = log_.GetRunningRequests();
  if (running > 0) trace.Printf("There are %d active requests - keeping logfiles open", running);

  const AppSettings settings = global_.GetSettings();
  if (result.registry) {
    GLog::AppendError("Background thread: detected changes in registry settings");
    global_.SettingsChanged();
    // An engine whose start failed tries again with the changed settings.
    if (settings.auto_reload || global_.HasFailedToStart()) global_.ScheduleRestart();
    return true;
  }
  if (result.source) source_.Drain();
  if (result.shared) shared_.Drain();
  GCache* cache = global_.FindCache();
  // Asked even when this wait reported no source change, since an earlier pass may have left some
  // pending.
  if (source_.HasPending()) {
    if (cache) {
      ReloadChangedFiles(source_, *cache, settings.source_directory, now);
    } else {
      source_.TakePending();  // nothing is loaded that could change
    }
  }
  if (shared_.HasPending()) {
    if (cache) {
      ProcessSharedFiles(shared_, *cache, settings.shared_directory);
    } else {
      // Taken and dropped; left alone, they would still be pending at each later pass.
      shared_.TakePending();
    }
  }
  // Reloading comes first, so a slow pass gives up only the collection and the watches. The time
  // of the next collection is not moved, so it stays due.
  if (GetRunTime() > kPassBudgetMs) {
    trace.Printf("Running too slowly (server under high load) - aborting background run");
    return true;
  }
  if (now <= next_pass_.load()) {
    // If the clock goes back an hour, the stored time would lie an hour too far ahead; the cap
    // limits the delay to kIdlePassSeconds.
    if (next_pass_.load() > now + kIdlePassSeconds) next_pass_.store(now + kIdlePassSeconds);  // clock set back
    trace.Printf("Next GC in %d seconds", static_cast<int>(next_pass_.load() - now));
  } else {
    RunCollection(now, running);
  }
  StartWatches();
  return true;
}

void BackgroundThread::RunCollection(int64_t now, int32_t running) {
  FlushRRD();
  CheckDataFile();
  const bool busy = running > 0;
  global_.GC(!busy);
  // Counted from the start of the pass, not from the end of the collection.
  next_pass_.store(now + (busy ? kBusyPassSeconds : kIdlePassSeconds));
}

void BackgroundThread::CheckDataFile() {
  // A negative time switches the check off.
  if (data_file_time_ < 0) return;
  struct stat status;
  // Any other time counts as a change, an older one too. A failed stat leaves the question to the
  // next collection.
  if (stat(data_file_.c_str(), &status) != 0 || status.st_mtime == data_file_time_) return;
  if (!global_.CheckDataFileDigest(nullptr)) return;  // maybe still being copied: tried again next pass
  GLog::AppendError("Background thread: detected updated .WAD file");
  // Stored only after the digest check has passed; stored earlier, a file still being copied would
  // look unchanged next time and its update would be missed.
  data_file_time_ = status.st_mtime;
  global_.DataFileChanged();
}

void BackgroundThread::FlushRRD() {
  // Lets one flush at a time take the finished minutes and write them.
  std::lock_guard<std::mutex> guard(rrd_lock_);
  GlobalBuckets buckets(global_);
  ::FlushRRD(RrdToolOf(global_.GetSettings()), buckets);
}
