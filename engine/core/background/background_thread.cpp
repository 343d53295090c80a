// The background thread's life: start, stop, wake-ups and the waits.
#include "engine/core/background/background_thread.h"

#include <poll.h>
#include <errno.h>
#include <sys/stat.h>

#include "engine/core/background/change_reload.h"
#include "engine/core/trace/gtracer.h"
#include "engine/foundation/settings/gsettings.h"
#include "platform/threads/thread_id.h"
#include "platform/threads/thread_priority.h"
#include "platform/time/clock.h"

namespace {

constexpr int kLongWaitMs = 60000;
constexpr int kBusyWaitMs = 5000;
constexpr int kPendingWaitMs = 1000;
constexpr int64_t kHour = 3600;

int64_t NextFullHour(int64_t now) { return (now + kHour) / kHour * kHour; }

}  // namespace

int BackgroundWaitLimitMs(bool changes_or_restart_pending, bool requests_or_unwritten_log) {
  if (changes_or_restart_pending) return kPendingWaitMs;
  return requests_or_unwritten_log ? kBusyWaitMs : kLongWaitMs;
}

BackgroundThread::BackgroundThread(GGlobal& global, HandOver& handover)
    : global_(global),
      handover_(handover),
      wake_(platform::Event::Create(platform::Event::ResetMode::kAuto, false)),
      next_pass_(Now() + kFirstPassSeconds),
      next_log_close_(NextFullHour(Now())) {}

BackgroundThread::~BackgroundThread() { Stop(); }

int64_t BackgroundThread::Now() const { return platform::CurrentClock().NowSeconds(); }

void BackgroundThread::Start() {
  thread_ = std::thread(&BackgroundThread::ThreadProc, this);
  std::unique_lock<std::mutex> lock(state_lock_);
  state_changed_.wait(lock, [this] { return started_; });
}

void BackgroundThread::ThreadProc() {
  platform::LowerCurrentThreadPriority();
  thread_id_.store(platform::CurrentThreadId());
  running_.store(true);
  InitThread();
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    started_ = true;
  }
  state_changed_.notify_all();
  Run();
  if (!handover_name_.empty()) handover_.Close(handover_name_);
  {
    // Under the lock: a waiter between its check and its sleep would miss
    // the notification and wait for ever.
    std::lock_guard<std::mutex> guard(state_lock_);
    running_.store(false);
  }
  state_changed_.notify_all();
}

void BackgroundThread::InitThread() {
  thread_object_ = global_.GetThread(true);
  const AppSettings settings = global_.GetSettings();
  // Without settings (a first start that failed to read them) the key asked
  // for is watched, so that mending it tries the start again.
  const GStr key_path =
      settings.settings_key.IsEmpty() ? GSettings::KeyPathOf(global_.GetModuleName()) : settings.settings_key;
  key_ = std::make_unique<GRegKey>(HKEY_LOCAL_MACHINE, key_path.c_str(), false, false);
  constexpr uint32_t kNameAttributesLastSet = 7;
  registry_watch_ = key_->Watch(true, kNameAttributesLastSet);
  StartWatches();
  CleanSharedDirectory(settings.shared_directory, Now());
  struct stat status;
  if (!settings.data_file.IsEmpty() && stat(settings.data_file.c_str(), &status) == 0) {
    data_file_ = settings.data_file;
    data_file_time_ = status.st_mtime;
  }
  // Before Start returns: once the engine runs, its process owns the name
  // or has asked the owner to hand over. An engine beside the serving one
  // takes no part.
  if (!global_.ServesInstance()) return;
  handover_name_ = HandOver::NameOf(global_.GetModuleName().c_str());
  handover_fd_ = handover_.Open(handover_name_);
}

void BackgroundThread::StartWatches() {
  const AppSettings settings = global_.GetSettings();
  source_.Start(settings.source_directory);
  shared_.Start(settings.shared_directory);
}

// The note and the thread's own flag are stored before each reads the other
// (sequentially consistent): either the waker sees the thread asleep and
// sets the event, or the thread sees the note before it sleeps.
void BackgroundThread::Wake() {
  wake_pending_.store(true);
  if (asleep_.load() && wake_) wake_->Set();
}

void BackgroundThread::RequestRestart() {
  restart_.store(true);
  Wake();
}

void BackgroundThread::RequestTableRefresh() {
  table_refresh_.store(true);
  Wake();
}

void BackgroundThread::SignalStop() {
  stop_.store(true);
  Wake();
}

void BackgroundThread::Stop() {
  SignalStop();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool BackgroundThread::IsStuck() {
  if (Now() < next_pass_.load() + kStuckSeconds) return false;
  if (!stuck_reported_.exchange(true) && thread_object_) {
    GTracer* tracer = thread_object_->GetTracer();
    tracer->MarkError();
    tracer->Flush();
    tracer->Rename(GStr::Format("stuck_%lX.err", thread_id_.load()).c_str());
  }
  return true;
}

double BackgroundThread::GetRunTime() {
  const int64_t start = run_start_ms_.load();
  if (start < 0) return 0;
  return static_cast<double>(static_cast<int64_t>(platform::CurrentClock().MonotonicMs()) - start);
}

void BackgroundThread::CloseLogfiles() {
  log_.CloseLogfiles();
  FlushRRD();
}

uint64_t BackgroundThread::GetPassCount() {
  std::lock_guard<std::mutex> guard(state_lock_);
  return passes_;
}

uint64_t BackgroundThread::NextPassEnd() {
  std::lock_guard<std::mutex> guard(state_lock_);
  return passes_begun_ + 1;
}

bool BackgroundThread::AwaitPasses(uint64_t count, uint32_t timeout_ms) {
  const platform::Deadline deadline(timeout_ms);
  const auto reached = [this, count] { return passes_ >= count || !running_.load(); };
  std::unique_lock<std::mutex> lock(state_lock_);
  if (deadline.IsInfinite()) {
    state_changed_.wait(lock, reached);
  } else {
    state_changed_.wait_until(lock, deadline.When(), reached);
  }
  return passes_ >= count;
}

void BackgroundThread::AwaitEnd() {
  std::unique_lock<std::mutex> lock(state_lock_);
  state_changed_.wait(lock, [this] { return !running_.load(); });
}

void BackgroundThread::PassBegun() {
  std::lock_guard<std::mutex> guard(state_lock_);
  ++passes_begun_;
}

void BackgroundThread::PassDone() {
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    ++passes_;
  }
  state_changed_.notify_all();
}

uint32_t BackgroundThread::WaitResult::Reason() const {
  return (timeout ? 0x102u : 0u) | (registry ? 1u : 0u) | (handover ? 2u : 0u) | (source ? 4u : 0u) |
         (shared ? 8u : 0u);
}

BackgroundThread::WaitResult BackgroundThread::Wait(int limit_ms) {
  enum Slot { kWake, kRegistry, kHandOver, kSource, kShared, kSlots };
  pollfd fds[kSlots] = {};
  fds[kWake].fd = wake_ ? wake_->fd() : -1;
  fds[kRegistry].fd = registry_watch_ ? registry_watch_->fd() : -1;
  fds[kHandOver].fd = handover_fd_;
  fds[kSource].fd = source_.IsWatching() ? source_.fd() : -1;
  fds[kShared].fd = shared_.IsWatching() ? shared_.fd() : -1;
  for (pollfd& entry : fds) entry.events = POLLIN;

  WaitResult result;
  asleep_.store(true);
  const bool woken_before = wake_pending_.exchange(false);
  const int ready = ::poll(fds, kSlots, woken_before ? 0 : limit_ms);
  asleep_.store(false);
  if (ready < 0) {
    result.failed = errno != EINTR;
    return result;
  }
  result.timeout = ready == 0 && !woken_before;
  if (fds[kWake].revents) {
    wake_->Wait(platform::Deadline(0));
    // The pass about to run serves every wake made so far; the exchange
    // also orders their work before it.
    wake_pending_.exchange(false);
  }
  result.registry = fds[kRegistry].revents && registry_watch_->Consume();
  result.handover = fds[kHandOver].revents && handover_.TakeSignal(handover_name_);
  result.source = fds[kSource].revents != 0;
  result.shared = fds[kShared].revents != 0;
  return result;
}
