// ChangeWatch: one watched directory of the background thread and the names
// of the files changed in it since they were last taken.
//
// The source directory is watched with every directory below it; a removed,
// modified or renamed (old name) file is recorded. The shared directory,
// where the processes of an instance leave a marker file per changed cached
// object, is watched alone; an added or modified marker is recorded. Names
// are recorded as "/" and the path below the directory. Changes the system
// dropped (a queue overflow) are not seen, as are changes while the watch
// is closed; a failed watch closes and is started again by the next pass.
//
// Used by the background thread alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/text/gstr.h"
#include "platform/files/dir_watch.h"

class ChangeWatch : private platform::DirWatch::Listener {
 public:
  enum class Kind { kSource, kShared };

  explicit ChangeWatch(Kind kind) : kind_(kind), watch_(*this) {}

  // Starts watching `directory` unless it is empty or watched already; a
  // failure goes to the error log and leaves the watch closed.
  void Start(const GStr& directory);
  bool IsWatching() const { return watch_.IsWatching(); }
  // Readable while changes wait; -1 before the first start.
  int fd() const { return watch_.fd(); }
  // Records the changes that wait (the directory's completion).
  void Drain();

  bool HasPending() const { return !pending_.empty(); }
  // The names recorded, in order; the list is emptied.
  std::vector<std::string> TakePending();
  // Records `name` again (a file still being written).
  void Repend(const std::string& name) { pending_.push_back(name); }

 private:
  void OnChange(platform::DirWatch::Action action, std::string_view name) override;
  void OnChangesLost() override {}
  void OnWatchFailed(int) override { watch_.Close(); }
  void OnSubdirectoryNotWatched(std::string_view, int) override {}
  bool Records(platform::DirWatch::Action action) const;

  const Kind kind_;
  platform::DirWatch watch_;
  std::vector<std::string> pending_;
};
