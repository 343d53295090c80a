// Change notification of the registry store: digests of watched keys,
// compared after every reload, and one watcher thread that reloads when
// inotify reports a change in the directory of one of the store's files.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/registry/registry_store.h"
#include "platform/base/unique_fd.h"

namespace platform {

// What one watch looks at, the digest last seen there and the eventfd that signals a change. The
// path is looked up anew in each view, and a missing key has its own digest, so creating or
// deleting the watched key counts as a change.
struct RegistryStore::WatchEntry {
  std::vector<std::string> path;
  bool subtree;
  bool names;
  bool values;
  uint64_t digest;
  UniqueFd event;

  uint64_t DigestOf(const RegNode& view) const { return DigestKey(view.Find(path), subtree, names, values); }
};

std::unique_ptr<RegistryWatch> RegistryStore::Watch(const std::vector<std::string>& path, bool subtree, uint32_t filter) {
  auto entry = new WatchEntry{path, subtree, (filter & kRegNotifyName) != 0, (filter & kRegNotifyLastSet) != 0, 0,
                              UniqueFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))};
  // check_mutex_ keeps CheckWatches from comparing this entry's digest with a view it took
  // earlier. Here and in CheckWatches it is locked before watch_mutex_; keep that order, or the
  // two can deadlock.
  std::lock_guard check(check_mutex_);
  entry->digest = entry->DigestOf(*Snapshot());
  {
    std::lock_guard lock(watch_mutex_);
    watches_.push_back(entry);
    // The thread starts with the first watch; testing under watch_mutex_ keeps two first watches
    // from both starting one.
    if (!watcher_.joinable()) StartWatcherThread();
  }
  return std::unique_ptr<RegistryWatch>(new RegistryWatch(*this, entry));
}

// Unlisting and deleting happen under the mutex that CheckWatches holds while it uses entries, so
// it cannot touch a freed one.
void RegistryStore::RemoveWatch(WatchEntry* entry) {
  std::lock_guard lock(watch_mutex_);
  watches_.erase(std::remove(watches_.begin(), watches_.end(), entry), watches_.end());
  delete entry;
}

void RegistryStore::CheckWatches() {
  std::lock_guard check(check_mutex_);
  {
    std::lock_guard lock(watch_mutex_);
    if (watches_.empty()) return;
  }
  // watch_mutex_ is not held while the view is taken, so RemoveWatch need not wait for that.
  // Entries may vanish meanwhile, which is why the list is walked only after locking again.
  std::shared_ptr<const RegNode> view = Snapshot();
  std::lock_guard lock(watch_mutex_);
  for (WatchEntry* entry : watches_) {
    uint64_t digest = entry->DigestOf(*view);
    if (digest == entry->digest) continue;
    // The new digest becomes the baseline, so each change is signalled once; changes not yet
    // consumed add up in the eventfd's counter.
    entry->digest = digest;
    uint64_t one = 1;
    (void)!::write(entry->event.get(), &one, sizeof one);
  }
}

void RegistryStore::StartWatcherThread() {
  // Must be set before the thread starts, since WatcherLoop polls it.
  stop_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  watcher_ = std::thread([this] { WatcherLoop(); });
}

void RegistryStore::WatcherLoop() {
  UniqueFd inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // "/var/lib/x.reg" gives "/var/lib/". Without a slash, npos + 1 wraps to 0 and the empty result
  // is watched as ".".
  std::set<std::string> dirs = {paths_.state.substr(0, paths_.state.rfind('/') + 1)};
  if (paths_.config != paths_.state) dirs.insert(paths_.config.substr(0, paths_.config.rfind('/') + 1));
  if (!paths_.config_dir.empty()) dirs.insert(paths_.config_dir);
  while (true) {
    // Directories that do not exist yet (or a failing inotify) are covered by
    // a poll each second; watches are tried again then.
    bool all_watched = static_cast<bool>(inotify);
    // Adding a watch again for the same directory only updates it, so repeating this every round
    // is harmless and picks up directories created since.
    for (const std::string& dir : dirs) {
      std::string name = dir.empty() ? "." : dir;
      if (!inotify || inotify_add_watch(inotify.get(), name.c_str(),
                                        IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                            IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        all_watched = false;
      }
    }
    // poll ignores an entry whose descriptor is -1, so without inotify only the stop event and the
    // timeout count.
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {inotify ? inotify.get() : -1, POLLIN, 0}};
    int ready = ::poll(fds, 2, all_watched ? -1 : 1000);
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) break;
    if (fds[1].revents & POLLIN) {
      char buffer[4096];
      // The events themselves don't matter, as the digests show what changed; they are drained so
      // that the next poll does not return at once.
      while (::read(inotify.get(), buffer, sizeof buffer) > 0) {
      }
    }
    CheckWatches();
  }
}

RegistryStore::~RegistryStore() {
  if (watcher_.joinable()) {
    uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);
    // The thread polls stop_fd_ and uses the watches, so it must have ended before either is
    // released.
    watcher_.join();
    ::close(stop_fd_);
  }
  for (WatchEntry* entry : watches_) delete entry;
}

// Calls into the store, so a watch must be destroyed before its store.
RegistryWatch::~RegistryWatch() { store_.RemoveWatch(entry_); }

int RegistryWatch::fd() const { return entry_->event.get(); }

bool RegistryWatch::Consume() {
  uint64_t count = 0;
  return ::read(entry_->event.get(), &count, sizeof count) == sizeof count;
}

// Takes the signal it waited for, so true is returned once per batch of changes. A negative
// timeout waits without limit.
bool RegistryWatch::Wait(int timeout_ms) {
  pollfd fd = {entry_->event.get(), POLLIN, 0};
  while (true) {
    int ready = ::poll(&fd, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && Consume();
  }
}

}  // namespace platform
