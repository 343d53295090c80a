// The application object's background thread: made on demand, one per
// generation (the restart count), replaced when it ended or is stuck.
#include <mutex>

#include "engine/core/global/gglobal.h"
#include "engine/foundation/errors/glog.h"

namespace {
std::atomic<BackgroundWorkerFactory> installed_factory{nullptr};
}

void InstallBackgroundWorkerFactory(BackgroundWorkerFactory factory) { installed_factory.store(factory); }

BackgroundWorkerFactory InstalledBackgroundWorkerFactory() { return installed_factory.load(); }

BackgroundWorker* GGlobal::GetBackgroundThread(bool create) {
  if (shutting_down_.load() && !create) return nullptr;
  BackgroundWorker* bg = bgthread_.load(std::memory_order_acquire);
  if (bg && bg->generation == restart_count_.load() && bg->IsRunning() && !bg->IsStuck()) return bg;
  if (!create) return nullptr;
  const BackgroundWorkerFactory factory = InstalledBackgroundWorkerFactory();
  if (!factory) return nullptr;

  GMutex::GLock lock(GetMutex(), global_wait_ms_);
  if (!lock) ThrowMutexTimeout("global", __LINE__);
  bg = bgthread_.load();
  if (bg && bg->generation != restart_count_.load()) {
    // Not waited for: the thread that restarted the engine asks for its
    // successor from inside its last pass, and ends once the pass is over.
    RetireBackground(bg);
  } else if (bg && !bg->IsRunning()) {
    RetireBackground(bg);
  } else if (bg && bg->IsStuck()) {
    GLog::AppendError("!!! Background thread is stuck - abandoning thread and spawning new..");
    RetireBackground(bg);
  }
  DeleteRetiredBackground();
  if (shutting_down_.load()) return nullptr;
  bg = bgthread_.load();
  if (!bg) {
    std::unique_ptr<BackgroundWorker> made = factory(*this);
    made->generation = restart_count_.load();
    made->Start();
    bg = made.release();
    bgthread_.store(bg, std::memory_order_release);
  }
  return bg;
}

void GGlobal::RetireBackground(BackgroundWorker* bg) {
  bg->SignalStop();
  bgthread_.store(nullptr);
  retired_background_.emplace_back(bg);
}

void GGlobal::DeleteRetiredBackground() {
  for (auto entry = retired_background_.begin(); entry != retired_background_.end();) {
    if ((*entry)->IsRunning()) {
      ++entry;
    } else {
      entry = retired_background_.erase(entry);
    }
  }
}

void GGlobal::ScheduleRestart() {
  restart_scheduled_.store(true);
  // Without a thread, the one made next finds the flag at its first check.
  if (BackgroundWorker* bg = GetBackgroundThread(false)) bg->RequestRestart();
}

void GGlobal::DataFileChanged() {
  data_changed_.store(true);
  if (GetSettings().auto_reload) ScheduleRestart();
}
