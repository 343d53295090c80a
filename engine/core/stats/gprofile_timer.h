// GProfileTimer: times one run on a GProfile, from its construction to Stop
// (or its destruction): the elapsed time, the calling thread's processor
// times (from its ThreadTimesSampler, so that a timer makes no system call
// unless a measurement is due) and, with a request, the request's database
// wait and bytes generated and sent during the run. Belongs to the thread
// that made it.
#pragma once

#include <cstdint>

#include "engine/core/stats/gprofile.h"
#include "engine/core/stats/profiled_request.h"
#include "platform/threads/thread_times.h"

class GProfileTimer {
 public:
  // Nothing is timed without an owner; `request` may be null.
  GProfileTimer(GProfile* owner, const ProfiledRequest* request);
  ~GProfileTimer() { Stop(); }
  GProfileTimer(const GProfileTimer&) = delete;
  GProfileTimer& operator=(const GProfileTimer&) = delete;

  // Adds the run to the owner; afterwards the timer is empty.
  void Stop();

 private:
  GProfile* owner_;
  const ProfiledRequest* request_;
  int64_t start_ticks_ = 0;
  platform::ThreadTimes start_times_;
  double start_db_wait_ = 0;
  uint32_t start_generated_ = 0;
  uint32_t start_output_ = 0;
};
