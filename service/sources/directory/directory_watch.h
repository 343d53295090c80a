// The directory source: how a section learns of the files of its directory,
// by full scans (at start, every 600 s and after lost notifications) and,
// unless "disableevents" is set, change notifications of the directory tree.
// Every name found goes to the section's file queue (queue/file_events.h).
//
// The watch is armed by the top-level scan and stays armed. When it fails
// (the directory went away) it is closed and the loss logged as an error;
// the main loop then asks at every tick of its wait (RewatchIfBack), and the
// watch is opened again, and the directory scanned, as soon as the directory
// is back: one stat a tick while it is missing. A directory that cannot be
// opened is reported once; its return is logged as an error's end is. The
// watch's fd() is readable when changes wait; the main loop then calls
// OnWatchReadable(), on its own thread.
#pragma once

#include <functional>

#include "platform/files/dir_watch.h"
#include "service/config/source_settings.h"
#include "service/queue/file_events.h"

class GDirectoryWatch : private platform::DirWatch::Listener {
 public:
  // `settings` and `files` must outlive the watch.
  GDirectoryWatch(const GSourceSettings& settings, GFileEvents& files);

  // With an empty subdirectory: arms the watch when it is not open, runs the
  // hook of a full scan (the expiry of UDP device associations) and
  // enumerates the whole directory; otherwise enumerates that subdirectory.
  void Scan(const GStr& subdirectory = GStr());

  // When the watch is not open (lost, or never opened) and the directory
  // exists, opens the watch and scans the whole directory; true then. Never
  // with "disableevents".
  bool RewatchIfBack();

  // Set by the section: runs at the start of every full scan.
  void SetFullScanHook(std::function<void()> hook) { full_scan_hook_ = std::move(hook); }

  // -1 until the watch is first armed; from then on the same fd for the
  // watch's whole life, so the main loop registers it once.
  int fd() const { return watch_.fd(); }
  void OnWatchReadable() { watch_.Drain(); }
  bool IsWatching() const { return watch_.IsWatching(); }
  void Close() { watch_.Close(); }

 private:
  void Arm();
  void OnChange(platform::DirWatch::Action action, std::string_view name) override;
  void OnChangesLost() override;
  void OnWatchFailed(int err) override;
  void OnSubdirectoryNotWatched(std::string_view name, int err) override;

  const GSourceSettings& settings_;
  GFileEvents& files_;
  platform::DirWatch watch_{*this};
  // Cleared once an open failure is logged, so that it is logged once.
  bool armed_ = true;
  // Set when an open watch failed, until it is open again.
  bool lost_ = false;
  std::function<void()> full_scan_hook_;
};
