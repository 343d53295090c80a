/*
 * Composes trace file names as text and finds a name a finished trace can be renamed to.
 * ExtensionDot decides where the extension starts for the helpers that edit a name. IsFree alone
 * touches the disk, and it deletes a file that holds the wanted name.
 */
#include "engine/core/trace/trace_file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/text/codepage.h"

namespace {

constexpr int kNumberedNames = 10;

// The position of the file name's last '.', or -1 when the file name has none.
int ExtensionDot(const GStr& path) {
  const int dot = path.ReverseFind('.');
  // A dot in a directory does not count: "/logs.d/trace" has its last slash after the dot, so this
  // gives -1.
  return dot > path.ReverseFind('/') ? dot : -1;
}

// True when nothing has the name `path` any more, or it could be removed.
bool IsFree(const GStr& path) {
  const std::string name = platform::Cp1252ToUtf8(path.view());
  struct stat info;
  if (lstat(name.c_str(), &info) != 0) return true;
  // A directory cannot be unlinked, so its name stays taken.
  return unlink(name.c_str()) == 0;
}

}  // namespace

GStr JoinLogPath(const GStr& directory, const char* name) {
  GStr path = directory;
  if (path.IsEmpty() || path[path.GetLength() - 1] != '/') path += '/';
  return path + name;
}

GStr DirectoryOf(const GStr& path) {
  const int slash = path.ReverseFind('/');
  return slash < 0 ? GStr() : path.Left(slash);
}

GStr TraceFileName(const GStr& log_directory, unsigned long thread_id) {
  return JoinLogPath(log_directory, GStr::Format("tmp_%lX_0.trc", thread_id));
}

GStr WithExtension(const GStr& path, const char* extension) {
  const int dot = ExtensionDot(path);
  return (dot < 0 ? path : path.Left(dot)) + "." + extension;
}

void SetRotationDigit(GStr& path, int digit) {
  const int dot = ExtensionDot(path);
  // Digit 3 turns "tmp_1A_0.trc" into "tmp_1A_3.trc", and 12 writes '2'. Without a character
  // before the dot nothing changes.
  if (dot > 0) path.SetAt(dot - 1, static_cast<char>('0' + digit % 10));
}

bool IsPlainFileName(const char* name) {
  if (!name || !*name) return false;
  if (name[1] == ':') return false;
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\') return false;
  }
  const std::string_view text(name);
  return text != "." && text != "..";
}

GStr FreeRenameTarget(const GStr& target) {
  if (IsFree(target)) return target;
  const int dot = ExtensionDot(target);
  const GStr base = dot < 0 ? target : target.Left(dot);
  const GStr extension = dot < 0 ? GStr("txt") : target.Mid(dot + 1);
  GStr numbered;
  for (int n = 1; n <= kNumberedNames; ++n) {
    // "a.err" becomes "a(1).err", then "a(2).err".
    numbered = GStr::Format("%s(%d).%s", base.c_str(), n, extension.c_str());
    if (IsFree(numbered)) break;
  }
  return numbered;
}
