// What a source tells a section's file queue: a file appeared or changed, or
// it went away. A source (a directory's scans and change notifications today)
// knows nothing of the queue but this; the queue (file_queue.h) decides what
// to make of it.
#pragma once

#include "engine/foundation/text/gstr.h"

class GFileEvents {
 public:
  virtual ~GFileEvents() = default;
  // A file name found by a scan (`from_notification` false) or reported by a
  // change notification: relative to the section's directory, "/" separated.
  virtual void FileSeen(const GStr& name, bool from_notification) = 0;
  // A file that is gone.
  virtual void FileRemoved(const GStr& name) = 0;
};
