// BackgroundWorker: the engine's housekeeping thread as the application
// object sees it. The thread itself (engine/core/background) is built above
// the application object, which it drives (collection, restart, statistics);
// it installs its factory with InstallBackgroundWorkerFactory at start-up.
// Without a factory the application has no background thread: nothing
// collects, watches or restarts.
//
// Thread-safe: requests, the application object and the thread itself call
// it at once.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/text/gstr.h"

class GGlobal;

class BackgroundWorker {
 public:
  virtual ~BackgroundWorker() = default;

  // Starts the thread and returns once it runs.
  virtual void Start() = 0;
  // Runs a pass soon.
  virtual void Wake() = 0;
  // Has the thread restart the engine at its next wake-up (and wakes it).
  virtual void RequestRestart() = 0;
  // Has the thread re-read the database table lists (and wakes it).
  virtual void RequestTableRefresh() = 0;
  // Asks the thread to end, without waiting.
  virtual void SignalStop() = 0;
  // Asks the thread to end and waits until it has.
  virtual void Stop() = 0;
  virtual bool IsRunning() = 0;
  // Whether the thread's next pass is more than 300 s overdue; a stuck
  // thread's trace is flushed and named "stuck_<tid>.err".
  virtual bool IsStuck() = 0;
  // Milliseconds since the current pass started; 0 while idle.
  virtual double GetRunTime() = 0;
  // Writes the buffered request-log text and closes the file; the caller
  // has stopped every request (a restart).
  virtual void CloseLogfiles() = 0;
  // The OS thread id; 0 until the thread runs.
  virtual unsigned long GetThreadId() = 0;

  // The application's restart count when it was made.
  int32_t generation = 0;
};

using BackgroundWorkerFactory = std::unique_ptr<BackgroundWorker> (*)(GGlobal& global);

// Installs the factory of the background thread (null: none).
void InstallBackgroundWorkerFactory(BackgroundWorkerFactory factory);
BackgroundWorkerFactory InstalledBackgroundWorkerFactory();
