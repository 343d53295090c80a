// GDBBusyWait: the wait for one ODBC call of a statement that runs
// asynchronously and answers SQL_STILL_EXECUTING.
//
// Made before the call; Step runs before each repetition. The first
// milliseconds (the application parameter "db_max_busywait", default 15)
// are spent spinning in 0.1 ms slices, so that a fast call returns without
// the thread giving up the processor; after that the thread sleeps, 0 ms at
// first, 1 ms once the call has run 20 ms, 20 ms after 100 ms, 200 ms after
// 1 s and 500 ms after 10 s. Once the call has run 500 ms, each step
// cancels the statement when its thread's request is no longer wanted; the
// call then fails with D035.
//
// ElapsedMs is what the call took, for the thread's database wait time.
#pragma once

#include <cstdint>

class DBThread;
class DBWaitTimer;
class GDBStmt;

class GDBBusyWait {
 public:
  GDBBusyWait(GDBStmt& stmt, DBThread& thread, DBWaitTimer& timer);

  void Step();
  double ElapsedMs() const;

 private:
  GDBStmt& stmt_;
  DBThread& thread_;
  DBWaitTimer& timer_;
  int64_t start_;
  int limit_ms_ = -1;  // read at the first step: most calls never need it
  int sleep_ms_ = 0;
};
