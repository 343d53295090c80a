// The removable-drive source: which drives come and go, and the eject of a
// drive whose work is done.
//
// A drive is a mount of a block device (platform/drives/mounts.h), known by
// its mount point, which log lines show where Windows shows a drive letter.
// Every drive present at the first look counts as arriving. An arriving
// drive whose label can be read is logged at level 1 "Drive %s [%s]
// detected!" and reported; one whose label cannot be read is logged once at
// level 5 "Drive %s has no volume information: %s" and, when it has no medium
// (ERROR_NOT_READY), tried again at every look, up to 300 times, after which
// it is left alone until it departs; other errors leave it alone at once. A
// departing drive is logged at level 1 "Drive %s has been removed!" and
// reported; a drive departs when its mount goes or its device node vanishes.
//
// Looks happen when the mount table's change fd says the table changed (the
// main loop watches it), and besides at most once a second: always when the
// system gives no change fd, else only while drives wait for a retry, or to
// see whether the device of a known drive vanished.
//
// Everything runs on the service's main thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/text/gstr.h"
#include "platform/drives/drive_system.h"
#include "platform/events/event_loop.h"
#include "service/sources/drives/drive_events.h"

class GDriveMonitor {
 public:
  // Waits `ms` milliseconds on the main thread (between unmount attempts).
  using Pause = std::function<void(int ms)>;

  // `system` must outlive the monitor. `pause` null: a real sleep.
  explicit GDriveMonitor(platform::DriveSystem& system, Pause pause = nullptr);
  GDriveMonitor(const GDriveMonitor&) = delete;
  GDriveMonitor& operator=(const GDriveMonitor&) = delete;
  ~GDriveMonitor();

  // Watches the mount table's change fd on `loop`, which must outlive the
  // monitor. Without one (or when the loop refuses it) the table is polled.
  void WatchChanges(platform::EventLoop& loop);

  // Looks at the drives when a look is due and reports arrivals and
  // departures to `events`; true when a drive arrived or departed.
  bool DetectChanges(GDriveEvents& events);

  // Ejects the drive that holds `directory`: "Not a removable drive!" (level
  // 0) when it is none; else `close_watch` runs (the directory's watch must
  // not hold the file system), the file system is unmounted, tried up to 42
  // times half a second apart while it is in use, and the medium is taken out.
  // A drive that stays mounted is logged at level 0 "Drive %s could not be
  // unmounted: %s" (its medium must not be pulled); a medium that does not
  // come out of an unmounted drive at level 3.
  void Eject(const GStr& directory, const std::function<void()>& close_watch);

 private:
  bool LookIsDue();
  bool Detect(const std::vector<platform::Mount>& mounts, GDriveEvents& events);
  // True when the drive arrived (its label read and reported); `retry` is set
  // when it is to be tried again at the next look.
  bool Arrive(const platform::Mount& drive, GDriveEvents& events, bool& retry);

  platform::DriveSystem& system_;
  Pause pause_;
  platform::EventLoop* loop_ = nullptr;
  platform::EventLoop::Id change_watch_ = 0;
  bool table_changed_ = true;  // the first look sees every drive arrive
  bool retries_waiting_ = false;
  bool table_unreadable_ = false;  // logged once until it can be read again
  uint64_t last_look_ms_ = 0;
  std::vector<platform::Mount> mounts_;        // the table at the last look
  std::vector<platform::Mount> drives_;        // the drives taken in at the last look
  std::map<std::string, int> retry_counts_;  // by mount point
};
