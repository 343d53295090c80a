/*
 * Merges system views, admin files and one state file into a tree that readers share as an
 * immutable snapshot. Snapshot compares file stamps and reloads only on a difference, replacing
 * the published tree instead of editing it. The writing calls go through Modify, which takes the
 * lock file, re-reads the state, runs a callback on it and lets WriteState replace the file. Locks
 * nest in one order: the lock file, then reload_mutex_, then snapshot_mutex_.
 */
#include "platform/registry/registry_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/file_bytes.h"
#include "platform/registry/classes_root_view.h"
#include "platform/base/last_error.h"
#include "platform/files/make_directories.h"
#include "platform/files/path_parts.h"
#include "platform/registry/registry_text.h"
#include "platform/registry/registry_views.h"
#include "platform/base/unique_fd.h"

namespace platform {
namespace {

std::atomic<RegistryStore*> g_installed_store{nullptr};

// Both users of DefaultPaths hold this mutex while they touch the paths.
std::mutex g_default_paths_mutex;
RegistryPaths& DefaultPaths() {
  static RegistryPaths paths;
  return paths;
}

// Leaves the result in the last error too.
uint32_t Finish(uint32_t code) {
  SetLastError(code);
  return code;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Failures to write the state file; a read-only file system denies access
// as a write-protected key would.
uint32_t WriteError(int err) { return err == EROFS ? kErrorAccessDenied : Win32ErrorFromErrno(err); }

std::vector<std::string> ListDropIns(const std::string& dir) {
  std::vector<std::string> files;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return files;
  while (dirent* entry = ::readdir(d)) {
    std::string_view name(entry->d_name);
    // The length test excludes a file named just ".reg".
    if (name.size() > 4 && name.ends_with(".reg") && name.front() != '.') files.push_back(dir + "/" + std::string(name));
  }
  ::closedir(d);
  // readdir gives no fixed order, and later files override earlier ones, so sorting decides which
  // value wins.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// The inode reveals a file replaced by rename, and ctime an edit after which size and mtime were
// put back.
bool RegistryStore::FileStamp::operator==(const FileStamp& other) const {
  return exists == other.exists && dev == other.dev && ino == other.ino && size == other.size &&
         SameTime(mtime, other.mtime) && SameTime(ctime, other.ctime);
}

RegistryStore::FileStamp RegistryStore::StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st;
  // A missing file gives the default stamp. Two such stamps are equal, so an absent file counts as
  // unchanged until it appears.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime = st.st_mtim;
  stamp.ctime = st.st_ctim;
  return stamp;
}

RegistryStore::RegistryStore(RegistryPaths paths)
    : paths_(std::move(paths)),
      system_views_(BuildSystemViews(paths_.mime_types, paths_.os_release, paths_.font_dir)),
      reporter_([](const std::string& message) { fprintf(stderr, "%s\n", message.c_str()); }) {}

RegistryStore& RegistryStore::Default() {
  // Checked on each call, so installing a store or removing it takes effect at once, even after
  // the static store below was made.
  if (RegistryStore* installed = g_installed_store.load()) return *installed;
  static RegistryStore store([] {
    std::lock_guard lock(g_default_paths_mutex);
    return DefaultPaths();
  }());
  return store;
}

void RegistryStore::SetDefaultPaths(RegistryPaths paths) {
  std::lock_guard lock(g_default_paths_mutex);
  DefaultPaths() = std::move(paths);
}

void RegistryStore::SetDefault(RegistryStore* store) { g_installed_store.store(store); }

void RegistryStore::SetErrorReporter(std::function<void(const std::string&)> reporter) {
  std::lock_guard lock(reload_mutex_);
  reporter_ = std::move(reporter);
}

std::vector<std::string> RegistryStore::LayerFiles() const {
  std::vector<std::string> files;
  // When one file serves as both layers it is listed only as the state, and drop-ins are not read.
  // The state file is last in either case, which Reload relies on.
  if (paths_.config != paths_.state) {
    files.push_back(paths_.config);
    files.insert(files.end(), dropins_.begin(), dropins_.end());
  }
  files.push_back(paths_.state);
  return files;
}

// The caller holds reload_mutex_, since this reads files_ and the stamps. Before the first load
// files_ is empty, so the answer is false and a reload follows.
bool RegistryStore::IsFresh() {
  if (ClassesRootGeneration() != classes_root_generation_) return false;
  if (!paths_.config_dir.empty() && !(StampOf(paths_.config_dir) == config_dir_stamp_)) return false;
  std::vector<std::string> files = LayerFiles();
  for (const std::string& path : files) {
    auto it = files_.find(path);
    if (it == files_.end() || !(StampOf(path) == it->second.stamp)) return false;
  }
  return true;
}

void RegistryStore::LoadFile(const std::string& path, LoadedFile& file) {
  // Stamped before reading: if the file changes during the read, the stored stamp is the older one
  // and the next check loads it again.
  FileStamp stamp = StampOf(path);
  // Leaving the layer pointer untouched matters to Reload, which compares pointers to see whether
  // a file was loaded anew.
  if (file.layer && stamp == file.stamp) return;
  file.stamp = stamp;
  std::string bytes;
  std::string error;
  auto layer = std::make_shared<RegNode>();
  if (!ReadWholeFile(path, bytes)) {
    // A missing file is no error; it becomes an empty layer.
    if (errno != ENOENT) error = "registry store " + path + ": " + strerror(errno);
  } else if (RegParseError parse; !ParseRegText(bytes, *layer, parse)) {
    error = "registry store " + path + ": line " + std::to_string(parse.line) + ": " + parse.message;
  }
  if (error.empty()) {
    file.layer = std::move(layer);
    file.error.clear();
    return;
  }
  // The previous content stays; a file that never loaded is an empty layer.
  if (!file.layer) file.layer = std::make_shared<RegNode>();
  // The same error is reported once. A good load clears the stored text, so a later recurrence is
  // reported again.
  if (error != file.error && reporter_) reporter_(error);
  file.error = std::move(error);
}

void RegistryStore::Reload() {
  if (!paths_.config_dir.empty()) {
    // Stamped before listing, so a file added in between makes the next check fail and the
    // directory be listed again.
    config_dir_stamp_ = StampOf(paths_.config_dir);
    dropins_ = ListDropIns(paths_.config_dir);
  }
  std::vector<std::string> files = LayerFiles();
  // Files no longer listed are dropped with the old map; the others move over with their stamp,
  // content and error.
  std::map<std::string, LoadedFile> loaded;
  // The admin layer is merged again only when one of its files changed: most
  // reloads follow writes to the state file.
  bool admin_changed = !lower_view_ || loaded_admin_files_ != std::vector<std::string>(files.begin(), files.end() - 1);
  // Read before the object model's view is merged: registrations that change during the merge
  // leave the older count stored, and the next check reloads.
  const uint64_t classes_root_generation = ClassesRootGeneration();
  if (classes_root_generation != classes_root_generation_) admin_changed = true;
  for (const std::string& path : files) {
    LoadedFile& file = loaded[path];
    if (auto it = files_.find(path); it != files_.end()) file = std::move(it->second);
    std::shared_ptr<const RegNode> before = file.layer;
    LoadFile(path, file);
    if (path != paths_.state && file.layer != before) admin_changed = true;
  }
  files_ = std::move(loaded);
  std::shared_ptr<const RegNode> lower = lower_view_;
  if (admin_changed) {
    auto merged = system_views_->Clone();
    AddClassesRootView(*merged);
    // The bound leaves out the last file, the state. With a configuration and two drop-ins there
    // are four files, and indexes 0 to 2 are applied in that order.
    for (size_t i = 0; i + 1 < files.size(); ++i) ApplyLayer(*merged, *files_[files[i]].layer);
    lower = std::move(merged);
    loaded_admin_files_.assign(files.begin(), files.end() - 1);
    classes_root_generation_ = classes_root_generation;
  }
  // A clone is needed because `lower` is kept for later reloads and may be shared with a writer;
  // the state must not leak into it.
  auto view = lower->Clone();
  ApplyLayer(*view, *files_[paths_.state].layer);
  std::lock_guard lock(snapshot_mutex_);
  lower_view_ = std::move(lower);
  view_ = std::move(view);
}

std::shared_ptr<const RegNode> RegistryStore::Snapshot() {
  std::lock_guard reload(reload_mutex_);
  return FreshViewLocked();
}

std::shared_ptr<const RegNode> RegistryStore::FreshViewLocked() {
  if (!IsFresh()) Reload();
  std::lock_guard lock(snapshot_mutex_);
  return view_;
}

std::vector<std::string> RegistryStore::LoadErrors() {
  // Snapshot takes reload_mutex_ itself and the mutex is not recursive, so this call has to come
  // before the lock.
  Snapshot();
  std::lock_guard lock(reload_mutex_);
  std::vector<std::string> errors;
  for (const auto& [path, file] : files_) {
    if (!file.error.empty()) errors.push_back(file.error);
  }
  return errors;
}

uint32_t RegistryStore::Modify(const std::function<uint32_t(RegNode& state, const RegNode& view)>& change) {
  if (paths_.state.empty()) return Finish(kErrorAccessDenied);
  std::string dir = DirectoryOf(paths_.state);
  if (!MakeDirectories(dir, 0700)) return Finish(WriteError(errno));  // 0700: the state holds secrets
  // The lock is on a file of its own because each write replaces the state file by rename: a lock
  // on the state file would stay with the old inode, and the next writer would lock another.
  UniqueFd lock(::open((paths_.state + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return Finish(WriteError(errno));
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return Finish(WriteError(errno));
  }
  // Under the lock: the state file as it is now, not as this process last saw it.
  RegNode state;
  std::string bytes;
  struct stat old;
  bool exists = ::stat(paths_.state.c_str(), &old) == 0;
  // A missing state file leaves `bytes` empty, which starts the first write from an empty layer.
  if (!ReadWholeFile(paths_.state, bytes) && errno != ENOENT) return Finish(WriteError(errno));
  if (RegParseError parse; !ParseRegText(bytes, state, parse)) {
    std::lock_guard reload(reload_mutex_);
    if (reporter_) {
      reporter_("registry store " + paths_.state + ": line " + std::to_string(parse.line) + ": " + parse.message +
                " (not written)");
    }
    return Finish(kErrorBadDb);
  }
  // Called for its side effect of bringing lower_view_ up to date with the admin files.
  Snapshot();
  std::shared_ptr<const RegNode> lower;
  {
    std::lock_guard guard(snapshot_mutex_);
    lower = lower_view_;
  }
  auto view = lower->Clone();
  // The view given to the callback rests on the state just read under the lock, so its existence
  // checks agree with what will be written.
  ApplyLayer(*view, state);
  // Any result other than success skips the write and leaves the file as it was.
  uint32_t result = change(state, *view);
  if (result == kErrorSuccess) {
    PruneLayer(state, lower.get());
    result = WriteState(state, exists ? &old : nullptr);
  }
  // Released only after the rename, so the next writer reads the new file, and before the watch
  // check, so other writers need not wait for that.
  lock.reset();
  if (result == kErrorSuccess) {
    std::shared_ptr<const RegNode> written = state.Clone();
    {
      // Reload what was written even if its stamp looks the same (an inode
      // reused within a coarse file-system clock tick); should the file be
      // spoilt before that, what was written is the content it keeps.
      std::lock_guard reload(reload_mutex_);
      LoadedFile& file = files_[paths_.state];
      file.layer = std::move(written);
      // A default stamp has `exists` false and so differs from that of the file just written,
      // which forces the reload.
      file.stamp = FileStamp();
    }
    CheckWatches();
  }
  return Finish(result);
}

uint32_t RegistryStore::WriteState(const RegNode& state, const struct stat* old) {
  // The text is made before the temporary file exists, so that nothing is
  // left behind should making it fail.
  const std::string text = FormatRegText(state);
  // The temporary file lies beside the state file because rename cannot cross file systems. The
  // process id keeps processes apart, and the lock admits one writer at a time.
  std::string temp = paths_.state + ".tmp." + std::to_string(getpid());
  ::unlink(temp.c_str());  // a leftover of a crashed writer of this pid
  // O_EXCL makes the open fail if something, even a symbolic link, has taken the name since the
  // unlink.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) return WriteError(errno);
  if (old) {
    (void)fchown(fd.get(), old->st_uid, old->st_gid);  // kept where permitted
    // Done after fchown, which may clear the set-id bits. It also undoes the umask's effect on the
    // mode given to open; the mask strips the file type bits.
    fchmod(fd.get(), old->st_mode & 07777);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (!WriteAll(fd.get(), text) || ::fsync(fd.get()) != 0) {
    // Saved first, because unlink may overwrite errno.
    int err = errno;
    ::unlink(temp.c_str());
    return WriteError(err);
  }
  fd.reset();
  if (::rename(temp.c_str(), paths_.state.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return WriteError(err);
  }
  // Syncing the directory makes the rename itself survive a crash. It is done as far as possible:
  // the new content is in place by now, so a failure here does not fail the write.
  UniqueFd dir(::open(DirectoryOf(paths_.state).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
  return kErrorSuccess;
}

namespace {

// A key the store may hold; one it could write but never read back would
// leave the state file malformed.
bool WithinLimits(const std::vector<std::string>& path) {
  std::string error;
  return CheckRegistryPath(path, error);
}

// Marks each key along the path as present, which is how creating a key or setting a value creates
// the parents too.
RegNode& LayerKey(RegNode& layer, const std::vector<std::string>& path) {
  RegNode* node = &layer;
  for (const std::string& name : path) {
    node = &node->Child(name);
    node->set_present(true);
  }
  return *node;
}

}  // namespace

uint32_t RegistryStore::CreateKey(const std::vector<std::string>& path) {
  if (!WithinLimits(path)) return Finish(kErrorInvalidParameter);
  // Capturing by reference is sound because Modify runs the callback before it returns.
  return Modify([&](RegNode& state, const RegNode&) {
    LayerKey(state, path);
    return kErrorSuccess;
  });
}

uint32_t RegistryStore::SetValue(const std::vector<std::string>& path, RegValue value) {
  if (!WithinLimits(path)) return Finish(kErrorInvalidParameter);
  // Cleared so that a value copied from a deletion record is stored as a real value.
  value.deleted = false;
  return Modify([&](RegNode& state, const RegNode&) {
    LayerKey(state, path).SetValue(value);
    return kErrorSuccess;
  });
}

uint32_t RegistryStore::DeleteValue(const std::vector<std::string>& path, const std::string& name) {
  return Modify([&](RegNode& state, const RegNode& view) -> uint32_t {
    // Looked up in the merged view, since the value may come from a layer beneath the state.
    const RegNode* key = view.Find(path);
    if (!key || !key->FindValue(name)) return kErrorFileNotFound;
    // Records a deletion instead of just removing the entry: a value held by an admin file would
    // otherwise show through again.
    LayerKey(state, path).SetValue({name, kRegNone, {}, true});
    return kErrorSuccess;
  });
}

uint32_t RegistryStore::DeleteKey(const std::vector<std::string>& path) {
  return Modify([&](RegNode& state, const RegNode& view) -> uint32_t {
    if (path.size() < 2) return kErrorAccessDenied;  // a root key stays
    if (!view.Find(path)) return kErrorFileNotFound;
    RegNode deletion;
    // The deletion is built as a small layer of its own and merged, so it takes the same path as a
    // deletion in an imported file.
    deletion.Ensure(path).set_erase_below(true);
    MergeLayer(state, deletion);
    return kErrorSuccess;
  });
}

uint32_t RegistryStore::Import(const RegNode& layer) {
  return Modify([&](RegNode& state, const RegNode&) {
    MergeLayer(state, layer);
    return kErrorSuccess;
  });
}

}  // namespace platform
