// The requests to stop the service as signals: SIGTERM from systemd, SIGINT
// (Ctrl+C) and SIGQUIT (Ctrl+\) from the console, SIGHUP when the terminal
// goes away.
//
// BlockStopSignals must run in main before any other thread starts: threads
// inherit the signal mask, so no thread is ever interrupted by these signals
// and only the watcher receives them. It also ignores SIGPIPE, so that a peer
// closing a connection gives an error instead of ending the process.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/unique_fd.h"

namespace platform {

void BlockStopSignals();

// Receives the stop signals on a thread of its own and hands each one to a
// callback there (the callback must be thread-safe). Signals arriving before
// Start wait, blocked, and are handed over once it runs.
class StopSignalWatcher {
 public:
  // Null when the descriptors cannot be made.
  static std::unique_ptr<StopSignalWatcher> Start(std::function<void(int signal)> on_signal);
  // Ends the thread; a callback running then is completed first.
  ~StopSignalWatcher();

  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

 private:
  StopSignalWatcher(UniqueFd signals, UniqueFd shutdown, std::function<void(int)> on_signal);
  void Run();

  UniqueFd signals_;
  UniqueFd shutdown_;
  std::function<void(int)> on_signal_;
  std::thread thread_;
};

}  // namespace platform
