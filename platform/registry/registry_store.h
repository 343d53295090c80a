// The registry store: what the Windows registry is to the system, kept in
// .reg text files (see registry_text.h) in two layers.
//
// - The admin layer: a configuration file, then the *.reg files of a drop-in
//   directory in lexical order. Written by administrators, never by the
//   program, so their comments and layout stay.
// - The state layer: one file. Every write of the program goes here; it wins
//   over the admin layer, and records deletions of what the admin layer holds.
// Beneath both lie read-only views of the system: "Content Type" of
// HKEY_CLASSES_ROOT\.ext from /etc/mime.types, the host name under the
// TCP/IP parameters key, the product name from /etc/os-release, and the
// object model's classes, interfaces and type libraries under
// HKEY_CLASSES_ROOT (classes_root_view.h).
// Where these files lie is the program's to say (RegistryPaths); the
// configuration and state may be one file, which the program then rewrites.
//
// Readers take an immutable snapshot: the merged view of all layers, reloaded
// when a file changed (a stat per file per snapshot). A reader that comes
// while another thread reloads waits for it: a read begun after a file
// changed sees the change (a restart right after an edit reads the edit). A file that fails to
// parse keeps its previous content in the view, and its error (naming file and
// line) is reported once and kept for LoadErrors.
//
// Writers, in this process or another, serialise on flock() of
// "<state>.lock", re-read the state file under the lock, and replace it by a
// complete new file (temporary file, fsync, rename), so no update is lost and
// no reader sees half a file. The state file is created 0600 (it holds
// secrets); an existing file keeps its owner and mode. A malformed state file
// is never overwritten: writes then fail with ERROR_BADDB.
//
// Paths are key names from the root ("HKEY_LOCAL_MACHINE", "SOFTWARE", ...);
// see SplitRegistryPath. Results are Win32 codes (0 success); they are also
// left in the thread's last error.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry_tree.h"

namespace platform {

constexpr uint32_t kErrorBadDb = 1009;       // the state file is malformed
constexpr uint32_t kErrorKeyDeleted = 1018;  // the key went away

// The files of a store. Those of the two layers are the program's own and
// have no default: a store without a state file holds the system views and
// what `config` names, and refuses writes with ERROR_ACCESS_DENIED.
struct RegistryPaths {
  std::string config;
  std::string config_dir;  // "" reads no drop-ins
  std::string state;
  std::string mime_types = "/etc/mime.types";
  std::string os_release = "/etc/os-release";
  // The TrueType fonts the font table names, its values relative to it.
  std::string font_dir = "/usr/share/fonts/truetype";
};

// Bits of the change filter (RegNotifyChangeKeyValue's numbers).
constexpr uint32_t kRegNotifyName = 1;     // subkeys added or removed
constexpr uint32_t kRegNotifyLastSet = 4;  // values set or removed

class RegistryWatch;

class RegistryStore {
 public:
  explicit RegistryStore(RegistryPaths paths);
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;
  ~RegistryStore();

  // The store the program uses: the one installed by SetDefault, else one on
  // the paths given to SetDefaultPaths, made at first use.
  static RegistryStore& Default();
  // The paths of the program's own store; to be given at the start of main,
  // before the first use of Default() (later ones are not seen).
  static void SetDefaultPaths(RegistryPaths paths);
  // Installs a store for the whole process (tests); null returns to the
  // program's own. The store must outlive its installation.
  static void SetDefault(RegistryStore* store);

  const RegistryPaths& paths() const { return paths_; }

  // The current merged view; its children are the root keys.
  std::shared_ptr<const RegNode> Snapshot();
  // "registry store <file>: line <n>: <what>" for each file whose last load
  // failed.
  std::vector<std::string> LoadErrors();
  // Where load errors are reported, once each (default: standard error).
  void SetErrorReporter(std::function<void(const std::string&)> reporter);

  // Writes. Creating a key creates its parents; deleting a key deletes all
  // below it. Deleting what does not exist is ERROR_FILE_NOT_FOUND; a key
  // beyond the registry's limits (CheckRegistryPath) is ERROR_INVALID_PARAMETER.
  uint32_t CreateKey(const std::vector<std::string>& path);
  uint32_t SetValue(const std::vector<std::string>& path, RegValue value);
  uint32_t DeleteValue(const std::vector<std::string>& path, const std::string& name);
  uint32_t DeleteKey(const std::vector<std::string>& path);
  // Applies a parsed .reg layer (with its deletions) to the state layer.
  uint32_t Import(const RegNode& layer);

  // Change notification on a key: the watch's descriptor becomes readable
  // when the key (with `subtree`, everything below it too) changed in what
  // `filter` selects. Changes elsewhere, even in the same file, do not signal.
  // The watch stays armed after each signal. Changes by other processes are
  // seen through inotify on the files' directories (or a 1 s poll where that
  // fails); writes of this process signal before the write returns. A watch
  // must end before its store.
  std::unique_ptr<RegistryWatch> Watch(const std::vector<std::string>& path, bool subtree, uint32_t filter);

 private:
  friend class RegistryWatch;
  struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileStamp& other) const;
  };
  struct LoadedFile {
    FileStamp stamp;
    std::shared_ptr<const RegNode> layer;
    std::string error;
  };
  struct WatchEntry;

  static FileStamp StampOf(const std::string& path);
  std::vector<std::string> LayerFiles() const;
  bool IsFresh();
  void Reload();
  // Snapshot for a caller that holds reload_mutex_.
  std::shared_ptr<const RegNode> FreshViewLocked();
  void LoadFile(const std::string& path, LoadedFile& file);
  uint32_t Modify(const std::function<uint32_t(RegNode& state, const RegNode& view)>& change);
  uint32_t WriteState(const RegNode& state, const struct stat* old);
  void CheckWatches();
  void StartWatcherThread();
  void WatcherLoop();
  void RemoveWatch(WatchEntry* entry);

  const RegistryPaths paths_;
  std::unique_ptr<const RegNode> system_views_;
  uint64_t classes_root_generation_ = 0;  // of the object model's view merged last

  std::mutex reload_mutex_;  // one reload at a time; guards files_
  std::map<std::string, LoadedFile> files_;
  FileStamp config_dir_stamp_;
  std::vector<std::string> dropins_;
  std::vector<std::string> loaded_admin_files_;  // what lower_view_ was merged from

  std::mutex snapshot_mutex_;  // held only to copy the pointers
  std::shared_ptr<const RegNode> view_;
  std::shared_ptr<const RegNode> lower_view_;  // everything beneath the state layer
  std::function<void(const std::string&)> reporter_;

  // One watch check at a time, each on a view at least as new as the last
  // one's: a check on an older view would store an old digest and signal
  // again. Taken before reload_mutex_ and watch_mutex_.
  std::mutex check_mutex_;
  std::mutex watch_mutex_;
  std::vector<WatchEntry*> watches_;
  std::thread watcher_;
  int stop_fd_ = -1;
};

class RegistryWatch {
 public:
  ~RegistryWatch();
  RegistryWatch(const RegistryWatch&) = delete;
  RegistryWatch& operator=(const RegistryWatch&) = delete;

  // Readable (poll/epoll) while a signal waits.
  int fd() const;
  // Takes the waiting signal; true when there was one.
  bool Consume();
  // Waits up to `timeout_ms` (-1 forever) for a signal and takes it.
  bool Wait(int timeout_ms);

 private:
  friend class RegistryStore;
  RegistryWatch(RegistryStore& store, RegistryStore::WatchEntry* entry) : store_(store), entry_(entry) {}
  RegistryStore& store_;
  RegistryStore::WatchEntry* entry_;
};

}  // namespace platform
