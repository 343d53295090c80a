#include "service/app/main_loop.h"

#include "engine/foundation/system/system_texts.h"
#include "platform/time/clock.h"
#include "service/app/wait_plan.h"
#include "service/log/service_log.h"
#include "service/sections/section_pass.h"

namespace {

// What Windows returns for a wait that ended because completion routines ran.
constexpr int kWaitIoCompletion = 192;
constexpr int kWaitFailed = -1;

bool StopIsSet(platform::Event& stop) {
  return stop.Wait(platform::Deadline(0)) == platform::WaitResult::kAcquired;
}

}  // namespace

GMainLoop::GMainLoop(GSectionLists& sections, platform::EventLoop& events, platform::Event& stop,
                     GMainLoopParts parts)
    : sections_(sections), events_(events), stop_(stop), parts_(std::move(parts)) {
  // The handler has nothing to do: the stop event stays set and is looked at
  // after every wait.
  stop_watch_ = events_.Watch(stop_.fd(), [] {});
}

GMainLoop::~GMainLoop() { events_.Unwatch(stop_watch_); }

void GMainLoop::Run() {
  next_log_close_ = next_full_hour(platform::Now());
  // A stop that came while the service was starting is met by the first
  // wait, which it ends at once: every stop leaves the same closing lines.
  bool running = true;
  while (running) {
    process_sections(sections_, platform::Now());
    running = WaitForWork();
    WatchMemory();
  }
}

bool GMainLoop::WaitForWork() {
  for (;;) {
    rewatch_lost_directories(sections_);  // what a scan queues is in the plan
    int64_t now = platform::Now();
    const GWaitPlan plan = plan_wait(now, next_due_time(sections_), parts_.log_is_open(), next_log_close_);
    log_message(kLogDetail, "About to sleep for %.1lf seconds", static_cast<double>(plan.wait_ms) / 1000.0);
    if (plan.close_log) parts_.close_log();
    next_log_close_ = plan.next_log_close;

    platform::EventLoop::WaitResult result;
    bool stopped = false;
    for (;;) {
      result = events_.Wait(static_cast<int>(plan.slice_ms));
      if (result == platform::EventLoop::WaitResult::kFailed) {
        log_message(kLogTrace, "Sleeping ended due to other reason (%d)", kWaitFailed);
        throw GStr::Format("Waiting for events failed: %s", GetLastErrorText().c_str());
      }
      stopped = StopIsSet(stop_);
      if (stopped) break;
      if (parts_.detect_drive_changes()) {
        // A new drive's section is scanned by the pass that follows at once.
        result = platform::EventLoop::WaitResult::kTimeout;
        break;
      }
      if (result != platform::EventLoop::WaitResult::kTimeout) break;
      if (rewatch_lost_directories(sections_)) break;
      now = platform::Now();
      if (now >= plan.wake_time) break;
    }
    if (stopped) {
      log_message(kLogTrace, "Sleeping ended due to %s", "app exit");
      return false;
    }
    if (result == platform::EventLoop::WaitResult::kTimeout) {
      log_message(kLogTrace, "Sleeping ended due to %s", "timeout");
      return true;
    }
    log_message(kLogTrace, "Sleeping ended due to other reason (%d)", kWaitIoCompletion);
    if (platform::Now() >= plan.next) return true;
    // An event before the planned time may have queued a file due earlier.
  }
}

void GMainLoop::WatchMemory() {
  // A reading costs several system calls (/proc and the cgroup's files):
  // once a second is enough for a watch of the load.
  const uint64_t now_ms = platform::CurrentClock().MonotonicMs();
  if (memory_read_ && now_ms - memory_read_ms_ < kMemoryReadIntervalMs) return;
  memory_read_ = true;
  memory_read_ms_ = now_ms;
  const int load = parts_.memory_load();
  if (load >= 0 && memory_watch_.Check(load)) parts_.dump_system_info();
}
