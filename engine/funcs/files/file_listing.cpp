// Listings and status lists: rfs_readdir, rfs_stat and tmpfile_stat's
// fill_file_info.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/registry/gregkey.h"
#include "engine/funcs/files/file_arguments.h"
#include "engine/funcs/files/file_errors.h"
#include "engine/funcs/registry/coded_errors.h"
#include "engine/funcs/files/file_handlers.h"
#include "engine/funcs/files/tree_path.h"
#include "platform/text/codepage.h"

namespace files {
namespace {

void AppendText(ZenItem& list, const char* name, const char* text) { AppendNamed(list, name, ZenItem(text)); }

void AppendDate(ZenItem& list, const char* name, int64_t seconds, bool utc) {
  AppendNamed(list, name, ZenItem(DateOf(seconds, utc)));
}

void AppendTimes(ZenItem& list, const FileTimes& times, bool utc) {
  AppendDate(list, "ctime", times.created, utc);
  AppendDate(list, "mtime", times.modified, utc);
  AppendDate(list, "atime", times.accessed, utc);
}

// Files and directories; links (never followed) and special files are not
// what the store holds.
bool IsListed(const struct stat& status) { return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode); }

// One directory entry, held until sorting is done. The name is the cp1252 text that is shown and
// sorted by; raw keeps the file system's own bytes, which are needed to look the entry up again
// for its times.
struct Entry {
  GStr name;
  std::string raw;
  struct stat status;
};

}  // namespace

void FillFileInfo(ZenItem& result, const TreePath& path, bool utc) {
  struct stat status;
  // Returning before SetList leaves the result as the caller set it, which is undef in RfsStat and
  // TmpfileStat.
  if (!StatusOf(path, status) || !IsListed(status)) return;
  result.SetList();
  const bool directory = S_ISDIR(status.st_mode);
  AppendText(result, "type", directory ? "dir" : "file");
  if (!directory) {
    AppendNamed(result, "size", ZenItem(ShownSize(status), 0));
    if (const char* extension = std::strrchr(path.full.c_str(), '.')) {
      GRegKey key(HKEY_CLASSES_ROOT, extension);
      // A missing key or value is no error; content_type is then left out of the list.
      const char* type = key.IsOpen() ? key.GetString("Content Type", nullptr) : nullptr;
      if (type) AppendText(result, "content_type", type);
    }
  }
  // With an empty leaf, "." makes statx look at the parent directory itself.
  AppendTimes(result, TimesOf(path.parent.get(), path.leaf.empty() ? "." : path.leaf.c_str(), status), utc);
}

bool RfsReaddir(ZenItem& result, const PositionalArguments& arguments) {
  const char* name = arguments[0].GetString();
  const TraceScope trace("rfs_readdir", [&] { return GStr::Format("dir='%.128s'", name); });
  result.SetUndef();
  const TreePath path = ValidatePath(CurrentRfsStore().get(), name);
  platform::UniqueFd fd = OpenIn(path, O_RDONLY | O_DIRECTORY);
  DIR* directory = fd ? fdopendir(fd.get()) : nullptr;
  if (!directory) {
    const GStr pattern = path.full.view().ends_with('/') ? path.full + "*" : path.full + "/*";
    RaiseCoded('R', 9, {{"dir", pattern}});
  }
  // The DIR now owns the descriptor and closedir will close it. Without the release it would be
  // closed a second time by fd.
  fd.release();
  const std::unique_ptr<DIR, int (*)(DIR*)> open_directory(directory, closedir);
  std::vector<Entry> entries;
  while (const dirent* found = readdir(directory)) {
    if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0) continue;
    Entry entry{GStr(platform::Utf8ToCp1252(found->d_name)), found->d_name, {}};
    // An entry that vanished after readdir returned it is skipped without an error, as are links
    // and special files.
    if (fstatat(dirfd(directory), found->d_name, &entry.status, AT_SYMLINK_NOFOLLOW) == 0 && IsListed(entry.status)) {
      entries.push_back(std::move(entry));
    }
  }
  // As the Windows file systems list them: by name, without regard to case.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Names that differ only in case are ordered by strcmp, so the order does not depend on how
    // readdir delivered them: b.txt, a.txt and A.txt come out as A.txt, a.txt, b.txt.
    const int order = strcasecmp(a.name.c_str(), b.name.c_str());
    return order != 0 ? order < 0 : std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  result.SetList();
  for (const Entry& entry : entries) {
    ZenItem item;
    item.SetList();
    const bool is_directory = S_ISDIR(entry.status.st_mode);
    AppendText(item, "name", entry.name.c_str());
    AppendText(item, "type", is_directory ? "dir" : "file");
    // Directories get a size of 0 here, whereas FillFileInfo leaves the size out for them.
    AppendNamed(item, "size", ZenItem(is_directory ? 0.0 : ShownSize(entry.status), 0));
    // Listings show local time; the choice of UTC exists only in the callers of FillFileInfo.
    AppendTimes(item, TimesOf(dirfd(directory), entry.raw.c_str(), entry.status), false);
    AppendNamed(result, "", item);
  }
  return true;
}

bool RfsStat(ZenItem& result, const PositionalArguments& arguments) {
  const char* name = arguments[0].GetString();
  const TraceScope trace("rfs_stat", [&] { return GStr::Format("path='%.128s'", name); });
  result.SetUndef();
  TreePath path;
  const std::shared_ptr<RfsStore> store = CurrentRfsStore();
  // An error from CheckPath is dropped, not raised: the call still succeeds and the result stays
  // undef.
  if (CheckPath(store.get(), name, path)) return true;
  FillFileInfo(result, path, arguments.Count() > 1 && arguments[1].GetBool());
  return true;
}

}  // namespace files
