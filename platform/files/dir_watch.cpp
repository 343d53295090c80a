/*
 * Turns inotify events into listener callbacks with paths relative to the root. Open adds the
 * root's watch and, when recursive, WatchSubtree adds one per directory below; dirs_ maps the
 * descriptors back to paths. Drain reads events in batches and hands them one by one to Dispatch,
 * which reports them and keeps dirs_ in step as directories come and go. Callbacks run in the
 * middle of this work and may call Close or Open, so Drain and WatchSubtree compare generation_
 * with a saved value before going on.
 */
#include "platform/files/dir_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/dir_enum.h"
#include "platform/base/last_error.h"

namespace platform {
namespace {

// Names, directory names, attributes, size, last write and creation: what
// the Windows watch asked for.
constexpr uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string Join(const std::string& relative, std::string_view name) {
  if (relative.empty()) return std::string(name);
  std::string path = relative;
  path += '/';
  path += name;
  return path;
}

// The character after the prefix must end a component: with tree "a/b", the paths "a/b" and
// "a/b/c" match, but "a/bc" does not.
bool IsInTree(const std::string& path, const std::string& tree) {
  return path.size() >= tree.size() && path.compare(0, tree.size(), tree) == 0 &&
         (path.size() == tree.size() || path[tree.size()] == '/');
}

}  // namespace

DirWatch::DirWatch(Listener& listener) : listener_(listener) {}

bool DirWatch::Open(const char* root, bool recursive) {
  Close();
  if (!fd_) {
    fd_.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd_) {
      SetLastErrorFromErrno(errno);
      return false;
    }
  }
  int wd = inotify_add_watch(fd_.get(), root, kWatchMask);
  if (wd < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  ++generation_;
  root_ = root;
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
  root_wd_ = wd;
  recursive_ = recursive;
  dirs_[wd] = "";
  if (recursive_) WatchSubtree("", false);
  return true;
}

void DirWatch::Close() {
  if (root_wd_ < 0) return;
  for (const auto& [wd, path] : dirs_) inotify_rm_watch(fd_.get(), wd);
  dirs_.clear();
  root_wd_ = -1;
  ++generation_;
}

std::string DirWatch::FullPath(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

bool DirWatch::AddWatch(const std::string& relative) {
  // Unlike the root, a subdirectory replaced by a symbolic link is not followed; with IN_ONLYDIR
  // the call then fails with ENOTDIR, which is passed over silently below.
  int wd = inotify_add_watch(fd_.get(), FullPath(relative).c_str(), kWatchMask | IN_DONT_FOLLOW);
  if (wd < 0) {
    // A directory that is gone again needs no watch; its removal is reported.
    if (errno != ENOENT && errno != ENOTDIR) listener_.OnSubdirectoryNotWatched(relative, errno);
    return false;
  }
  dirs_[wd] = relative;
  return true;
}

void DirWatch::WatchSubtree(const std::string& relative, bool report_entries) {
  std::vector<std::string> subdirectories;
  uint64_t generation = generation_;
  ListDirectory(FullPath(relative).c_str(), [&](std::string_view name, bool is_directory) {
    std::string path = Join(relative, name);
    if (report_entries && generation == generation_) listener_.OnChange(Action::kAdded, path);
    if (is_directory) subdirectories.push_back(std::move(path));
  });
  for (const std::string& sub : subdirectories) {
    if (generation != generation_) return;
    if (AddWatch(sub)) WatchSubtree(sub, report_entries);
  }
}

void DirWatch::ForgetTree(const std::string& relative) {
  for (auto it = dirs_.begin(); it != dirs_.end();) {
    // A directory moved away keeps its watch, which would go on reporting under the old path, so
    // it is dropped here. The IN_IGNORED that the removal queues later finds no entry in dirs_.
    if (it->first != root_wd_ && IsInTree(it->second, relative)) {
      inotify_rm_watch(fd_.get(), it->first);
      it = dirs_.erase(it);
    } else {
      ++it;
    }
  }
}

void DirWatch::Fail(int err) {
  // Closed first, so that the listener may call Open from the callback without it being undone
  // here.
  Close();
  listener_.OnWatchFailed(err);
}

void DirWatch::Drain() {
  alignas(inotify_event) char buffer[64 * 1024];
  uint64_t generation = generation_;
  while (fd_ && generation == generation_) {
    ssize_t n = read(fd_.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) Fail(errno);
      return;
    }
    if (n == 0) return;
    for (ssize_t offset = 0; offset < n && generation == generation_;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      // The kernel pads the name with null bytes, so the view ends at the first null while the
      // offset moves by the whole len: "a.txt" with len 16 advances 16 + 16 = 32 bytes.
      std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
      Dispatch(event->wd, event->mask, name);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

void DirWatch::Dispatch(int wd, uint32_t mask, std::string_view name) {
  if (mask & IN_Q_OVERFLOW) {
    if (root_wd_ < 0) return;  // lost events of a closed watch
    if (recursive_) WatchSubtree("", false);  // directories made meanwhile
    // Called once the watches are renewed, so that a change made during the listener's enumeration
    // raises an event.
    listener_.OnChangesLost();
    return;
  }
  auto it = dirs_.find(wd);
  if (it == dirs_.end()) return;  // a watch dropped earlier
  if (wd == root_wd_ && (mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))) {
    Fail(ENOENT);
    return;
  }
  if (mask & IN_IGNORED) {
    dirs_.erase(it);
    return;
  }
  if (name.empty()) return;  // about a subdirectory itself: its parent reports it
  // Built before ForgetTree or a callback can erase the entry that `it` points to.
  std::string path = Join(it->second, name);
  bool is_directory = (mask & IN_ISDIR) != 0;
  uint64_t generation = generation_;
  if (mask & (IN_DELETE | IN_MOVED_FROM)) {
    if (is_directory && recursive_) ForgetTree(path);
    listener_.OnChange((mask & IN_DELETE) ? Action::kRemoved : Action::kRenamedOldName, path);
  } else if (mask & (IN_CREATE | IN_MOVED_TO)) {
    listener_.OnChange((mask & IN_CREATE) ? Action::kAdded : Action::kRenamedNewName, path);
    // The watch precedes the listing, so an entry made in between can be reported as added twice:
    // by the listing and by its own event.
    if (is_directory && recursive_ && generation == generation_ && AddWatch(path)) {
      WatchSubtree(path, true);
    }
  } else if (mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE)) {
    listener_.OnChange(Action::kModified, path);
  }
}

}  // namespace platform
