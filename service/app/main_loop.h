// The service's loop: processing passes and the waits between them, on the
// main thread, until the stop event is set.
//
// After each pass the wait runs until the earliest due file (300 ms to 600 s,
// 600 s when nothing is due; see wait_plan.h), in slices of at most one
// second. Handlers of directory changes and datagrams run inside the wait
// (event loop); when one ran before the planned time the wait is planned
// again without a pass, since it may have queued a file due earlier. After
// every slice the drives are asked whether one arrived or departed (they look
// when the mount table changed, and at most once a second besides, so a
// steady stream of events does not hide a drive); a change ends the wait at
// once, with the reason "timeout", and a pass follows. Lost directory watches
// are opened again once their directories are back, before each plan and
// after each slice without an event; one opened after a slice ends the wait at
// once, since its scan may have queued files. After each wait the memory load
// is checked (memory_watch.h), at most once a second. The open log file is
// closed before long waits and once an hour.
//
// Log lines: level 6 "About to sleep for %.1lf seconds", level 9 "Sleeping
// ended due to %s" ("app exit", "timeout" or "other reason (%d)"; 192 is an
// event handled, as Windows numbers an I/O completion).
#pragma once

#include <functional>

#include "platform/threads/event.h"
#include "platform/events/event_loop.h"
#include "service/app/memory_watch.h"
#include "service/sections/section_lists.h"

// What the loop uses of the rest of the service; tests give their own.
struct GMainLoopParts {
  std::function<bool()> log_is_open;
  std::function<void()> close_log;
  // The memory load in percent; negative when it cannot be read.
  std::function<int()> memory_load;
  std::function<void()> dump_system_info;
  // Looks at the drives when a look is due; true when one arrived or departed.
  std::function<bool()> detect_drive_changes;
};

class GMainLoop {
 public:
  // Everything given must outlive the loop. The stop event's fd is watched
  // by `events` for as long as the loop lives.
  GMainLoop(GSectionLists& sections, platform::EventLoop& events, platform::Event& stop, GMainLoopParts parts);
  GMainLoop(const GMainLoop&) = delete;
  GMainLoop& operator=(const GMainLoop&) = delete;
  ~GMainLoop();

  // Runs until the stop event is set. A stop set before the call is seen by
  // the first wait, after the first pass, like a stop set during a pass: the
  // log always ends with "Sleeping ended due to app exit". Throws GStr "Waiting for events failed:
  // %s" when the wait itself fails, and lets through what a section throws.
  void Run();

 private:
  // Waits as planned; false once the stop event is set.
  bool WaitForWork();
  void WatchMemory();

  GSectionLists& sections_;
  platform::EventLoop& events_;
  platform::Event& stop_;
  platform::EventLoop::Id stop_watch_ = 0;
  GMainLoopParts parts_;
  GMemoryWatch memory_watch_;
  static constexpr uint64_t kMemoryReadIntervalMs = 1000;
  bool memory_read_ = false;
  uint64_t memory_read_ms_ = 0;  // monotonic
  int64_t next_log_close_ = 0;
};
