// The temporary-file functions but the archives: tmpfile_create,
// tmpfile_append, tmpfile_touch, tmpfile_read, tmpfile_delete, tmpfile_stat,
// tmpfile_sha256_hash and tmpfile_cleanup. They touch only regular files of
// the calling account, never through a link: the temporary directory may be
// shared with other programs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/files/temp_dir.h"
#include "engine/foundation/files/unique_file_name.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/files/file_arguments.h"
#include "engine/funcs/files/file_errors.h"
#include "engine/funcs/files/file_handlers.h"
#include "engine/funcs/files/tree_path.h"
#include "platform/files/beneath.h"
#include "platform/text/codepage.h"

namespace files {
namespace {

GStr Quoted(const char* format, const char* text) { return GStr::Format(format, text); }

// The common body of tmpfile_create and tmpfile_append. Appending uses the name as given, while
// creating derives a new unique name from it, so two creates with the same base name are meant to
// give two files.
bool CreateOrAppend(ZenItem& result, const PositionalArguments& arguments, bool append) {
  const char* name = arguments[0].GetString();
  const TraceScope trace("tmpfile_create_or_append", [&] {
    return GStr::Format("filename='%.128s', append=%s", name, append ? "true" : "false");
  });
  result.SetUndef();
  TreePath path;
  if (append) {
    path = ValidateTmpfile(name);
  } else {
    // Only what follows the last backslash is kept, or what follows the last slash when there is
    // no backslash: C:\work\data.txt and work/data.txt both give data.txt.
    const char* base = std::strrchr(name, '\\');
    if (!base) base = std::strrchr(name, '/');
    path = ValidateTmpfile(MakeUniqueFileName(base ? base + 1 : name).c_str());
  }
  const std::string_view data = DataOf(arguments[1]);
  // O_CREAT applies to appending as well, so a missing file is made. Mode 0600 gives access to a
  // new file to its owner alone.
  const platform::UniqueFd fd = OpenIn(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0600);
  if (!fd) RaiseOpenFailure(path.full, errno);
  // A failed write ends in an assertion here, where the store's writers raise R016 with the errno
  // text.
  if (!WriteAll(fd.get(), data)) ThrowAssertion("fwrite( data, size, 1, fp ) == 1", __FILE__, __LINE__);
  if (arguments.Count() > 2) SetModificationTime(fd.get(), SecondsOf(*arguments[2].GetDateTime()));
  // A caller of tmpfile_create cannot know the unique name beforehand, so the full path is the
  // result, to be handed to the other tmpfile functions.
  result.SetString(path.full.c_str());
  return true;
}

}  // namespace

bool TmpfileCreate(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("tmpfile_create", [&] { return Quoted("basename='%.128s'", arguments[0].GetString()); });
  return CreateOrAppend(result, arguments, false);
}

bool TmpfileAppend(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("tmpfile_append", [&] { return Quoted("filename='%.128s'", arguments[0].GetString()); });
  return CreateOrAppend(result, arguments, true);
}

bool TmpfileTouch(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("tmpfile_touch", [&] { return Quoted("path='%.128s'", arguments[0].GetString()); });
  // Stands as the result if validating the path or opening the file raises an error.
  result.SetBool(false);
  result.SetBool(TouchIn(ValidateTmpfile(arguments[0].GetString()), arguments));
  return true;
}

bool TmpfileRead(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("tmpfile_read", [&] { return Quoted("filename='%.128s'", arguments[0].GetString()); });
  result.SetUndef();
  // From here on the work is the same as for rfs_read, including the offset and length arguments.
  return ReadInto(result, ValidateTmpfile(arguments[0].GetString()), arguments);
}

bool TmpfileSha256Hash(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("tmpfile_sha256_hash", [&] { return Quoted("filename='%.128s'", arguments[0].GetString()); });
  result.SetUndef();
  return Sha256Into(result, ValidateTmpfile(arguments[0].GetString()), arguments);
}

bool TmpfileDelete(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("tmpfile_delete", [&] { return Quoted("filename='%.128s'", arguments[0].GetString()); });
  result.SetBool(false);
  // DeleteIn gives -1 for a file it did not delete and 0 for an empty one that it did, hence the
  // comparison with 0. Unlike RfsDelete, no store count is adjusted.
  result.SetBool(DeleteIn(ValidateTmpfile(arguments[0].GetString())) >= 0);
  return true;
}

bool TmpfileStat(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("tmpfile_stat", [&] { return Quoted("path='%.128s'", arguments[0].GetString()); });
  result.SetUndef();
  const TreePath path = ValidateTmpfile(arguments[0].GetString());
  // The optional second argument chooses UTC for the times; without it they are local.
  FillFileInfo(result, path, arguments.Count() > 1 && arguments[1].GetBool());
  return true;
}

// Deletes the account's regular files of the temporary directory whose name
// begins with the prefix and that were last read before the cut-off (one day
// ago by default); subdirectories are neither entered nor deleted.
bool TmpfileCleanup(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("tmpfile_cleanup");
  GDateTime cut_off;
  cut_off.SetNow();
  cut_off.SetDayNumber(cut_off.GetDayNumber() - 1);
  cut_off.SetMicroseconds(-1);
  // Gives the default cut-off the same precision as the dates from DateOf that it is compared
  // with.
  cut_off.SetPrecision(0);
  std::string prefix;
  // The two arguments are told apart by type, so either may come first or be absent, and values of
  // other types are ignored. If both have the same type, the second one wins.
  for (int i = 0; i < arguments.Count() && i < 2; ++i) {
    // Directory entries are compared as the file system's UTF-8 bytes, so the prefix must be
    // converted from cp1252 first.
    if (arguments[i].GetType() == ZEN_STRING) prefix = platform::Cp1252ToUtf8(arguments[i].GetString());
    if (arguments[i].GetType() == ZEN_DATETIME) cut_off = *arguments[i].GetDateTime();
  }
  const GStr directory = GetTempDir();
  const platform::UniqueFd root = platform::OpenTreeRoot(platform::Cp1252ToUtf8(directory.view()));
  // If the directory cannot be opened, no error is raised and the result is a count of 0.
  platform::UniqueFd listing = root ? platform::OpenBeneath(root.get(), "", O_RDONLY | O_DIRECTORY) : platform::UniqueFd();
  DIR* opened = listing ? fdopendir(listing.get()) : nullptr;
  double deleted = 0;
  if (opened) {
    listing.release();
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(opened, closedir);
    const uid_t account = FileAccount();
    while (const dirent* found = readdir(opened)) {
      // Case is ignored. An empty prefix compares zero characters and so matches every name,
      // including "." and "..", which the test for regular files then drops.
      if (strncasecmp(found->d_name, prefix.c_str(), prefix.size()) != 0) continue;
      struct stat status;
      if (fstatat(dirfd(opened), found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISREG(status.st_mode) || status.st_uid != account) continue;
      // A file last read exactly at the cut-off stays; only strictly older ones go.
      if (GDateTime::Compare(DateOf(status.st_atim.tv_sec), cut_off) >= 0) continue;
      // Only deletions that succeeded are counted, so a file that another process removed first
      // does not add to the result.
      if (unlinkat(dirfd(opened), found->d_name, 0) == 0) ++deleted;
    }
  }
  result.SetNumber(deleted, 0);
  return true;
}

}  // namespace files
