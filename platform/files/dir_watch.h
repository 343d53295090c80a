// Change notification for one directory tree, over inotify.
//
// inotify watches single directories, so a recursive watch keeps one watch
// per directory, mapped to its path relative to the root. Events that happen
// before a watch exists are lost: every directory that appears later (created
// or moved in) is therefore listed right after its watch is added, and what
// the listing finds is reported as added. A queue overflow loses events of
// unknown directories: the watcher adds watches for the whole tree again and
// tells its listener to enumerate everything.
//
// The watcher never blocks: fd() is readable when events wait (for an epoll
// loop), and Drain() reads and reports all of them on the caller's thread.
// The fd is made by the first Open and stays the same until the watcher is
// destroyed, through any number of Close and Open, so that a loop registers it
// once; events of a closed watch are read and dropped.
// Names are relative to the root, joined with "/", bytes as the file system
// gives them; they may name directories.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/unique_fd.h"

namespace platform {

class DirWatch {
 public:
  // The numbers of the Windows change actions, which the callers' logic names.
  enum class Action : uint32_t {
    kAdded = 1,
    kRemoved = 2,
    kModified = 3,
    kRenamedOldName = 4,
    kRenamedNewName = 5,
  };

  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnChange(Action action, std::string_view name) = 0;
    // Events were lost: the whole tree must be enumerated again.
    virtual void OnChangesLost() = 0;
    // The root went away or could not be read (errno value); the watch is closed.
    virtual void OnWatchFailed(int err) = 0;
    // A subdirectory could not be watched (errno value, e.g. ENOSPC when the
    // user's watch limit is reached); its changes are seen by scans only.
    virtual void OnSubdirectoryNotWatched(std::string_view name, int err) = 0;
  };

  explicit DirWatch(Listener& listener);
  DirWatch(const DirWatch&) = delete;
  DirWatch& operator=(const DirWatch&) = delete;

  // Starts watching `root` (and, when recursive, every directory below it).
  // False with errno and the last error set when the root cannot be watched.
  bool Open(const char* root, bool recursive);
  // Stops watching (Open starts again).
  void Close();
  bool IsWatching() const { return root_wd_ >= 0; }
  // -1 until the first Open made the inotify instance.
  int fd() const { return fd_.get(); }

  // Reads every waiting event and reports it to the listener. Stops early when
  // the watch fails (after OnWatchFailed) or is closed by a callback; events
  // left then are dropped at the next call.
  void Drain();

  // Number of directories watched (the root included).
  size_t watch_count() const { return dirs_.size(); }

 private:
  // Lists `relative` and watches every directory below it; reports what it
  // finds as added when asked to.
  void WatchSubtree(const std::string& relative, bool report_entries);
  bool AddWatch(const std::string& relative);
  void ForgetTree(const std::string& relative);
  void Dispatch(int wd, uint32_t mask, std::string_view name);
  void Fail(int err);
  std::string FullPath(const std::string& relative) const;

  Listener& listener_;
  UniqueFd fd_;  // closing it drops every watch with it
  int root_wd_ = -1;
  uint64_t generation_ = 0;  // changes on Open and Close: stale events are dropped
  bool recursive_ = false;
  std::string root_;
  std::unordered_map<int, std::string> dirs_;  // watch descriptor -> relative path ("" = root)
};

}  // namespace platform
