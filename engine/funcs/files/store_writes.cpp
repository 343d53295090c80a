// The store's writers: rfs_write, rfs_append, rfs_touch, rfs_delete,
// rfs_mkdir and rfs_rmdir.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/files/file_arguments.h"
#include "engine/funcs/files/file_errors.h"
#include "engine/funcs/registry/coded_errors.h"
#include "engine/funcs/files/file_handlers.h"
#include "engine/funcs/files/tree_path.h"

namespace files {
namespace {

GStr Quoted(const char* format, const char* text) { return GStr::Format(format, text); }

// Checks for a read-only store before any path is looked at, while WriteOrAppend and RfsTouch
// validate the path first. A null store is passed on to the caller.
std::shared_ptr<RfsStore> WritableStore() {
  std::shared_ptr<RfsStore> store = CurrentRfsStore();
  if (store && store->Quota() == RfsStore::kReadOnly) RaiseCoded('R', 10);
  return store;
}

// The common body of rfs_write and rfs_append. Space is reserved before the file is opened,
// because O_TRUNC empties the old file at once and its content could not be brought back.
bool WriteOrAppend(ZenItem& result, const PositionalArguments& arguments, bool append) {
  const char* name = arguments[0].GetString();
  const TraceScope trace("rfs_write_or_append", [&] { return Quoted("filename='%.128s'", name); });
  result.SetBool(false);
  const std::shared_ptr<RfsStore> store = CurrentRfsStore();
  const TreePath path = ValidatePath(store.get(), name);
  // The store is used without a null check, so this relies on ValidatePath not returning when
  // there is no store.
  if (store->Quota() == RfsStore::kReadOnly) RaiseCoded('R', 10);
  const std::string_view data = DataOf(arguments[1]);
  struct stat status;
  // The bytes an overwrite frees: writing 500 bytes over a file of 300 calls Reserve(500, 300). An
  // append and a new file free nothing and pass 0.
  const uint64_t replaced =
      !append && StatusOf(path, status) && S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
  RfsStore::Reservation reservation = store->Reserve(data.size(), replaced);
  const platform::UniqueFd fd = OpenIn(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
  if (!fd) RaiseOpenFailure(GStr(name), errno);
  if (!WriteAll(fd.get(), data)) RaiseCoded('R', 16, {{"path", GStr(name)}, {"description", ErrnoText(errno)}});
  // Has to follow the writing, which itself moves the modification time to now.
  if (arguments.Count() > 2) SetModificationTime(fd.get(), SecondsOf(*arguments[2].GetDateTime()));
  // Reached only when all data was written; a failed open or write leaves the function before the
  // reservation is settled.
  reservation.Settle();
  result.SetBool(true);
  return true;
}

}  // namespace

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the caller's error text.
      if (written == 0) errno = ENOSPC;
      return false;
    }
    // The system may take only part of the data: if 4096 of 10000 bytes were written, the next
    // round offers the remaining 5904.
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool TouchIn(const TreePath& path, const PositionalArguments& arguments) {
  // There is no O_TRUNC, so the content of an existing file stays.
  const platform::UniqueFd fd = OpenIn(path, O_WRONLY | O_CREAT);
  if (!fd) RaiseOpenFailure(path.full, errno);
  // The first slot is the access time, which is left alone. The second defaults to the current
  // time and is replaced by a whole second when a datetime argument is given.
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  if (arguments.Count() > 1) {
    times[1].tv_sec = static_cast<time_t>(SecondsOf(*arguments[1].GetDateTime()));
    times[1].tv_nsec = 0;
  }
  futimens(fd.get(), times);
  return true;
}

int64_t DeleteIn(const TreePath& path) {
  struct stat status;
  if (!StatusOf(path, status) || S_ISDIR(status.st_mode)) return -1;
  // In the temporary directory only a regular file owned by FileAccount() may go; paths in the
  // store do not have this condition.
  if (path.temporary && (!S_ISREG(status.st_mode) || status.st_uid != FileAccount())) return -1;
  if (unlinkat(path.parent.get(), path.leaf.c_str(), 0) != 0) return -1;
  // Something that is not a regular file still counts as deleted, but gives 0 bytes back to the
  // quota.
  return S_ISREG(status.st_mode) ? status.st_size : 0;
}

bool RfsWrite(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("rfs_write", [&] { return Quoted("filename='%.128s'", arguments[0].GetString()); });
  return WriteOrAppend(result, arguments, false);
}

bool RfsAppend(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("rfs_append", [&] { return Quoted("filename='%.128s'", arguments[0].GetString()); });
  return WriteOrAppend(result, arguments, true);
}

bool RfsTouch(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("rfs_touch", [&] { return Quoted("path='%.128s'", arguments[0].GetString()); });
  result.SetBool(false);
  const std::shared_ptr<RfsStore> store = CurrentRfsStore();
  const TreePath path = ValidatePath(store.get(), arguments[0].GetString());
  // Touching can create a file, so a read-only store refuses it even though no data is written.
  if (store->Quota() == RfsStore::kReadOnly) RaiseCoded('R', 10);
  result.SetBool(TouchIn(path, arguments));
  return true;
}

// Deleting is allowed on a read-only store too: templates clean up what
// they may no longer add to.
bool RfsDelete(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("rfs_delete", [&] { return Quoted("filename='%.128s'", arguments[0].GetString()); });
  result.SetBool(false);
  const std::shared_ptr<RfsStore> store = CurrentRfsStore();
  const TreePath path = ValidatePath(store.get(), arguments[0].GetString());
  const int64_t size = DeleteIn(path);
  if (size >= 0) {
    // The size is passed as a negative change: deleting a file of 300 bytes counts -300. An empty
    // file has size 0 and still reports true.
    store->Count(-size);
    result.SetBool(true);
  }
  return true;
}

namespace {

// Makes `directory` and its missing parents; `text` is the argument as
// passed, with "/" separators once a parent had to be made.
void MakeDirectory(RfsStore* store, const std::string& text) {
  TreePath path;
  // A null error means that path was filled in and the parent exists, so the recursion ends here.
  if (const refptr<GErrMsg> error = CheckPath(store, text.c_str(), path)) {
    std::string slashed = text;
    for (char& c : slashed) {
      if (c == '\\') c = '/';
    }
    const size_t slash = slashed.rfind('/');
    // Only R005 is answered by making the parent. If a/b is missing, a\b\c becomes a/b/c, the
    // function calls itself for a/b, and the full path is then validated again. With no slash, or
    // only a leading one, there is no parent left to make and the error is raised.
    if (error->GetCode() != "R005" || slash == std::string::npos || slash == 0) throw new GFuncExc(error);
    MakeDirectory(store, slashed.substr(0, slash));
    path = ValidatePath(store, slashed.c_str());
  }
  struct stat status;
  if (StatusOf(path, status)) {
    // A directory that already exists is a success, so rfs_mkdir can be repeated.
    if (S_ISDIR(status.st_mode)) return;
    RaiseCoded('R', 11, {{"path", GStr(text)}, {"description", GStr("File already exists")}});
  }
  // EEXIST is accepted because another process may have made the directory since the StatusOf
  // above.
  if (mkdirat(path.parent.get(), path.leaf.c_str(), 0755) != 0 && errno != EEXIST) {
    RaiseCoded('R', 11, {{"path", GStr(text)}, {"description", ErrnoText(errno)}});
  }
}

}  // namespace

bool RfsMkdir(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("rfs_mkdir", [&] { return Quoted("directory='%.128s'", arguments[0].GetString()); });
  result.SetBool(false);
  const std::shared_ptr<RfsStore> store = WritableStore();
  MakeDirectory(store.get(), arguments[0].GetString());
  result.SetBool(true);
  return true;
}

bool RfsRmdir(ZenItem& result, const PositionalArguments& arguments) {
  const char* name = arguments[0].GetString();
  const TraceScope trace("rfs_rmdir", [&] { return Quoted("directory='%.128s'", name); });
  result.SetBool(false);
  const std::shared_ptr<RfsStore> store = WritableStore();
  const TreePath path = ValidatePath(store.get(), name);
  // An empty leaf stands for the parent directory itself and is refused as EBUSY without a system
  // call. AT_REMOVEDIR makes unlinkat act like rmdir, so a directory that still holds anything
  // fails here too.
  if (path.leaf.empty() || unlinkat(path.parent.get(), path.leaf.c_str(), AT_REMOVEDIR) != 0) {
    RaiseCoded('R', 12, {{"path", GStr(name)}, {"description", ErrnoText(path.leaf.empty() ? EBUSY : errno)}});
  }
  result.SetBool(true);
  return true;
}

}  // namespace files
