/*
 * Turns a path given as text into an open parent directory plus a last component, and does the
 * later file work relative to that descriptor. CheckPath (behind ValidatePath) serves the store
 * and ValidateTmpfile the temporary directory; both turn "\" into "/", refuse bad components and
 * let Resolve fill the TreePath. StatusOf and OpenIn then act on parent and leaf alone, so `full`
 * serves as text and is not looked up again. An empty parent stands for a missing directory.
 */
#include "engine/funcs/files/tree_path.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cerrno>

#include "engine/foundation/files/temp_dir.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/registry/coded_errors.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"
#include "platform/files/beneath.h"
#include "platform/text/codepage.h"

namespace files {
namespace {

// A null text becomes "", which CheckPath reports as R001.
std::string WithSlashes(const char* text) {
  std::string path(text ? text : "");
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// R004 for a ".." component, S034 for a control character; null when none.
refptr<GErrMsg> ComponentError(const std::string& path) {
  for (const char c : path) {
    // The cast matters where char is signed: bytes from 128 up would be negative there and count
    // as below 32.
    if (static_cast<unsigned char>(c) < 32 || c == 127) return CodedError('S', 34, {{"path", GStr(path)}});
  }
  // Whole components are compared, so "a/../b" is refused while "a..b" passes. The bound includes
  // path.size() so that an empty last component, as in "a/", is visited too; a component that ends
  // at the end of the text sets start to size + 1 and ends the loop.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return CodedError('R', 4, {{"path", GStr(path)}});
    start = end + 1;
  }
  return nullptr;
}

// `relative` split at its last "/": the directory resolved beneath `root`
// into path.parent, the rest as path.leaf.
void Resolve(int root, const std::string& relative, TreePath& path) {
  // "orders/x.csv" gives "orders" and "x.csv"; "x" gives "" and "x"; "orders/" leaves an empty
  // leaf, meaning the directory itself.
  const size_t slash = relative.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : relative.substr(0, slash);
  path.leaf = platform::Cp1252ToUtf8(slash == std::string::npos ? relative : relative.substr(slash + 1));
  // A negative root leaves parent empty, just as a directory that cannot be opened does.
  if (root >= 0) path.parent = platform::OpenDirectoryBeneath(root, platform::Cp1252ToUtf8(directory));
}

}  // namespace

refptr<GErrMsg> CheckPath(RfsStore* store, const char* text, TreePath& resolved) {
  const TraceScope trace("validate_path", [&] { return GStr::Format("path='%.128s'", text); });
  std::string path = WithSlashes(text);
  if (path.empty()) return CodedError('R', 1);
  if (!store || store->Root().IsEmpty()) return CodedError('R', 2);
  // Tested while the leading "/" is still there, so "//x" is refused rather than shortened, and
  // the erase below cannot leave another "/" in front.
  if (path.find("//") != std::string::npos || path.find(':') != std::string::npos) {
    return CodedError('R', 3, {{"path", GStr(path)}});
  }
  if (refptr<GErrMsg> error = ComponentError(path)) return error;
  if (path[0] == '/') path.erase(0, 1);
  Resolve(store->RootFd(), path, resolved);
  const std::string root = store->Root().str();
  if (!resolved.parent) {
    const size_t slash = path.rfind('/');
    // Names the directory that failed, not the file: "a/b/x.csv" below "/srv/rfs" reports
    // "/srv/rfs/a/b".
    return CodedError('R', 5, {{"path", GStr(slash == std::string::npos ? root : root + "/" + path.substr(0, slash))}});
  }
  resolved.full = GStr(root == "/" ? "/" + path : root + "/" + path);
  TraceLine("OK -- full_path='%.256s'", resolved.full.c_str());
  return nullptr;
}

TreePath ValidatePath(RfsStore* store, const char* text) {
  TreePath resolved;
  // Exceptions travel as pointers, so whoever catches one has to delete it.
  if (refptr<GErrMsg> error = CheckPath(store, text, resolved)) throw new GFuncExc(error);
  return resolved;
}

namespace {

// The effective temporary directory for `name` (with "/" separators), with
// its trailing "/"; R013 without one.
GStr TemporaryDirectory(const std::string& name) {
  // "/tmp/a/x" asks with "/tmp/a"; a bare name, or one directly below "/", has no directory to
  // offer and asks with null.
  const size_t slash = name.rfind('/');
  const bool has_directory = slash != std::string::npos && slash != 0;
  return GetTempDir(has_directory ? name.substr(0, slash).c_str() : nullptr);
}

// The closing "/" makes a prefix test stop at a component boundary: "/tmp/" does not match
// "/tmpx/a", which "/tmp" would.
std::string WithTrailingSlash(const GStr& directory) {
  return directory.str() == "/" ? "/" : directory.str() + "/";
}

bool Begins(const std::string& name, const std::string& prefix) {
  return name.size() >= prefix.size() && strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

bool IsTemporaryPath(const char* text) {
  const std::string name = WithSlashes(text);
  // The test for a leading "/" comes first, so a store path such as "orders/x" never asks for the
  // temporary directory and cannot raise its R013. A ".." is not looked for here; ValidateTmpfile
  // refuses it.
  return !name.empty() && name[0] == '/' && Begins(name, WithTrailingSlash(TemporaryDirectory(name)));
}

TreePath ValidateTmpfile(const char* text) {
  const TraceScope trace("validate_tmpfile", [&] { return GStr::Format("tmpfile='%.128s'", text); });
  std::string name = WithSlashes(text);
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) RaiseCoded('S', 34, {{"path", GStr(name)}});
  }
  const GStr directory = TemporaryDirectory(name);
  const std::string prefix = WithTrailingSlash(directory);
  // A bare "x" becomes "/tmp/x" when the directory is "/tmp", and so passes the prefix test below.
  if (name.find('/') == std::string::npos) name = prefix + name;
  if (!Begins(name, prefix)) RaiseCoded('R', 14, {{"tmpfile", GStr(name)}, {"tmpdir", GStr(prefix)}});
  // The prefix test alone would accept "/tmp/../etc/x"; the ".." is caught here, before anything
  // is opened.
  if (refptr<GErrMsg> error = ComponentError(name)) throw new GFuncExc(error);
  TreePath resolved;
  resolved.temporary = true;
  // This descriptor closes on return, while resolved.parent stays open on its own. Unlike
  // CheckPath, a missing directory raises nothing here: parent stays empty and StatusOf or OpenIn
  // answers ENOENT.
  const platform::UniqueFd root = platform::OpenTreeRoot(platform::Cp1252ToUtf8(directory.view()));
  Resolve(root.get(), name.substr(prefix.size()), resolved);
  resolved.full = GStr(name);
  return resolved;
}

bool StatusOf(const TreePath& path, struct stat& status) {
  if (!path.parent) {
    errno = ENOENT;
    return false;
  }
  // An empty leaf means the directory itself, which the *at calls reach as ".".
  const char* leaf = path.leaf.empty() ? "." : path.leaf.c_str();
  return fstatat(path.parent.get(), leaf, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

platform::UniqueFd OpenIn(const TreePath& path, int flags, mode_t mode) {
  if (!path.parent) {
    errno = ENOENT;
    return platform::UniqueFd();
  }
  const char* leaf = path.leaf.empty() ? "." : path.leaf.c_str();
  // Never blocks on a FIFO; truncation waits until the file proved to be ours.
  const int truncate = flags & O_TRUNC;
  platform::UniqueFd fd(openat(path.parent.get(), leaf, (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode));
  if (!fd) return fd;
  // The checks read the opened descriptor, not the name, so they hold for the very file returned
  // even if the name is replaced meanwhile.
  struct stat status;
  if (fstat(fd.get(), &status) != 0) return platform::UniqueFd();
  if (path.temporary && (!S_ISREG(status.st_mode) || status.st_uid != FileAccount())) {
    errno = EACCES;
    return platform::UniqueFd();
  }
  // O_TRUNC was held back from openat, so a file refused above keeps its content.
  if (truncate && S_ISREG(status.st_mode) && ftruncate(fd.get(), 0) != 0) return platform::UniqueFd();
  // O_NONBLOCK was wanted for the open only; callers get a descriptor with ordinary blocking reads
  // and writes.
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

GStr ErrnoText(int error) { return GetErrorText(platform::Win32ErrorFromErrno(error)); }

// Linux has no call that only reads this id. Setting the invalid id -1 changes nothing and returns
// the current one, which is kept per thread.
uid_t FileAccount() { return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))); }

}  // namespace files
