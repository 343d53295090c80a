// Hands the stop signals (see stop_signals.h) to a callback on a thread of its
// own, the way Windows calls a service's control handler: the callback runs at
// once, even while the main thread is busy with a delivery, and typically
// reports the stop and sets the stop event that the main thread waits for.
//
// The StopSignals given must have been made on the main thread before any
// other thread started, so that no thread but this one ever takes the
// signals. A signal that arrived before the watcher started is handed over
// when it starts.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/service/stop_signals.h"
#include "platform/base/unique_fd.h"

namespace platform {

class StopSignalWatcher {
 public:
  // Null, with the last error set, when the watcher cannot be made.
  static std::unique_ptr<StopSignalWatcher> Start(StopSignals& signals, std::function<void(int signal)> on_signal);
  // Ends the thread; a callback running then is completed first.
  ~StopSignalWatcher();

  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

 private:
  StopSignalWatcher(StopSignals& signals, UniqueFd shutdown, std::function<void(int)> on_signal);
  void Run();

  StopSignals& signals_;
  UniqueFd shutdown_;
  std::function<void(int)> on_signal_;
  std::thread thread_;
};

}  // namespace platform
