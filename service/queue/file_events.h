// What a source tells a section's file queue: a file appeared or changed, or
// it went away. A source (a directory's scans and change notifications today)
// knows nothing of the queue but this; the queue (file_queue.h) decides what
// to make of it.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"

class GFileEvents {
 public:
  virtual ~GFileEvents() = default;
  // A file name found by a scan (`from_notification` false) or reported by a
  // change notification: relative to the section's directory, "/" separated.
  virtual void FileSeen(const GStr& name, bool from_notification) = 0;
  // A file that is gone.
  virtual void FileRemoved(const GStr& name) = 0;
  // The files one listing of a scan found in one directory, in the order
  // listed: `leaves` are their names in the directory that `directory_fd`
  // (open for the call) lists, `prefix` what makes them relative to the
  // section's directory ("" or "sub/"). The same as FileSeen(prefix + leaf,
  // false) for each, in order, which is what a receiver that does not look
  // at the files itself gets.
  virtual void FilesListed(int /*directory_fd*/, const GStr& prefix, const std::vector<GStr>& leaves) {
    for (const GStr& leaf : leaves) FileSeen(prefix + leaf, false);
  }
};
