// The files of a section as the main loop's pass sees them: how they are
// found (scans and change notifications) and handed to the sender. The
// section owns one: the collector of its directory (directory_files.h) once
// the main routine has set it, one that finds nothing before, and scripted
// ones in tests.
#pragma once

#include <ctime>
#include <functional>

#include "service/queue/file_entry.h"

class GSectionFiles {
 public:
  virtual ~GSectionFiles() = default;
  // A full look at the directory, at start and every 600 s.
  virtual void Scan() = 0;
  // Opens a lost directory watch again once its directory is back, and
  // scans the directory: true when it did. Asked at every tick of the main
  // loop's wait, so it must be cheap while the directory is missing. Files
  // that no watch finds have nothing to open again.
  virtual bool WatchAgainIfLost() { return false; }
  // The section's share of a processing pass: true when a file was handled.
  virtual bool ProcessFiles() = 0;
  // True when a file waits for delivery (due or not).
  virtual bool HasActiveFile() const = 0;
  // The earliest time a file is due; 0 when none is.
  virtual time_t next_due() const = 0;
  // Closes the change notifications of the directory, which must not hold a
  // drive that is to be ejected; the next full scan opens them again.
  virtual void StopWatching() {}
  // An answer that comes after the delivery (a UDP acknowledgement): the
  // first listed file that `answered` picks goes through `found` (which logs
  // it) and then gets the response actions of `status`. False when no file
  // was picked; a section without files has none to pick.
  virtual bool SettleLateAnswer(const std::function<bool(const GFileEntry&)>& /*answered*/,
                                const std::function<void(GFileEntry&)>& /*found*/, int /*status*/) {
    return false;
  }
};
