// Archives of store and temporary files: rfs_zip, rfs_unzip, tmpfile_zip
// and tmpfile_unzip. An archive is built in a temporary file and copied into
// the store; extraction makes every directory and file itself, below the
// target's descriptor and never through a link, after every entry name was
// checked; the bytes count against the quota like any other write. An
// extraction that fails leaves nothing it wrote behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "engine/foundation/files/unique_file_name.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/compression/archive_entries.h"
#include "engine/funcs/compression/scratch_file.h"
#include "engine/funcs/compression/zip_kit.h"
#include "engine/funcs/files/file_arguments.h"
#include "engine/funcs/files/file_errors.h"
#include "engine/funcs/files/file_handlers.h"
#include "engine/funcs/files/staged_extraction.h"
#include "engine/funcs/files/tree_path.h"
#include "engine/funcs/registry/coded_errors.h"
#include "platform/text/codepage.h"

namespace files {
namespace {

using PathCheck = TreePath (*)(const char* name);

// Gives ValidatePath the signature of PathCheck, so that WriteArchive can serve store files
// through it and temporary files through ValidateTmpfile.
TreePath StorePathOf(const char* name) { return ValidatePath(CurrentRfsStore().get(), name); }

// "docs/a.txt" gives "a.txt"; a path without a slash is returned whole.
std::string BaseName(const GStr& full) {
  const char* slash = std::strrchr(full.c_str(), '/');
  return slash ? slash + 1 : full.c_str();
}

// Writes the archive of the entries to `fd`; the entries' files are named as
// `check` takes them.
void WriteArchive(int fd, const ZenItem& entries, const std::string& password, PathCheck check) {
  archive::ZipWriter writer(fd, password);
  for (int i = 0; i < entries.GetListCount(); ++i) {
    const archive::FileEntry entry = archive::FileEntryOf(*entries.GetListItem(i), i + 1);
    const TreePath path = check(entry.file.c_str());
    const platform::UniqueFd source = OpenIn(path, O_RDONLY);
    if (!source) RaiseOpenFailure(GStr(entry.file), errno);
    struct stat status;
    // Opening a directory for reading succeeds, so the type has to be checked separately. It is
    // taken from the open descriptor, which makes it the type of the very file that is read below.
    if (fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) RaiseOpenFailure(GStr(entry.file), EISDIR);
    // An entry without a name of its own is stored under its file's last path part, so the
    // directories do not show in the archive.
    const std::string name = entry.name.empty() ? BaseName(path.full) : entry.name;
    const int rc = writer.Add(archive::ToOem(name), archive::ReadWhole(source.get()),
                              entry.has_time ? entry.mtime : status.st_mtim.tv_sec);
    if (rc != 0) archive::RaiseKitError("ZipAdd", rc, writer.Message());
  }
  // Closing has a result of its own, since an archive can still fail while it is being finished;
  // it is checked like that of an added entry.
  const int rc = writer.Close();
  if (rc != 0) archive::RaiseKitError("CloseZip", rc, writer.Message());
}

// There is no O_CREAT, so the scratch file must exist already. It is opened for reading as well
// because RfsZip reads the finished archive back through the same descriptor.
platform::UniqueFd OpenScratch(const archive::ScratchFile& scratch) {
  platform::UniqueFd fd(open(scratch.FilePath().c_str(), O_RDWR | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) archive::RaiseKitError("CreateZip", 1, archive::KitText(ZIP_ER_OPEN));
  return fd;
}

// The archive to extract: an existing file, else R005 naming it as passed.
std::unique_ptr<archive::ZipReader> OpenArchive(const TreePath& path, const char* name,
                                                const PositionalArguments& arguments, int password_index) {
  struct stat status;
  // The type is checked before opening, so a directory or a missing file ends as R005 and not as a
  // failure to open.
  if (!StatusOf(path, status) || !S_ISREG(status.st_mode)) RaiseCoded('R', 5, {{"path", GStr(name)}});
  platform::UniqueFd fd = OpenIn(path, O_RDONLY);
  if (!fd) RaiseOpenFailure(GStr(name), errno);
  std::string message;
  const std::string password = arguments.Count() > password_index ? arguments[password_index].GetString() : "";
  // release() gives the descriptor up, and closing it becomes the reader's task. A password
  // argument left out is passed as null, which keeps it distinct from an empty one.
  std::unique_ptr<archive::ZipReader> reader = archive::ZipReader::FromDescriptor(
      fd.release(), arguments.Count() > password_index ? password.c_str() : nullptr, message);
  if (!reader) archive::RaiseKitError("OpenZip", 1, message);
  return reader;
}

// The entries to extract (directories left out), every name checked first.
std::vector<archive::ZipItem> FileItems(archive::ZipReader& reader, bool check_names) {
  const int64_t count = reader.Count();
  if (count < 0) archive::RaiseKitError("GetZipItem", ZIP_ER_INVAL, reader.Message());
  // Tested before the loop, so an archive with too many entries is refused without collecting
  // them.
  archive::RequireEntriesWithinLimit(count);
  std::vector<archive::ZipItem> items;
  for (int64_t index = 0; index < count; ++index) {
    archive::ZipItem item;
    const int rc = reader.Item(static_cast<uint64_t>(index), item);
    if (rc != 0) archive::RaiseKitError("GetZipItem", rc, reader.Message());
    if (item.directory) continue;
    if (check_names) archive::CheckEntryName(item.name);
    items.push_back(std::move(item));
  }
  return items;
}

// Extracts `item` into `fd`; the bytes written (within `budget`).
uint64_t ExtractInto(archive::ZipReader& reader, const archive::ZipItem& item, int fd, uint64_t budget) {
  uint64_t written = 0;
  const int rc = reader.Extract(item.index, budget, "UnzipItem", [&](const char* bytes, size_t length) {
    written += length;
    return WriteAll(fd, std::string_view(bytes, length));
  });
  if (rc != 0) archive::RaiseKitError("UnzipItem", rc, reader.Message());
  // Set after the last write, since writing would move the time forward again.
  SetModificationTime(fd, item.mtime);
  return written;
}

// "file" says where the content went and "name" what the archive calls it; for a temporary file
// the two have nothing in common.
void AppendExtracted(ZenItem& result, const GStr& file, const archive::ZipItem& item) {
  ZenItem entry;
  entry.SetList();
  AppendNamed(entry, "file", ZenItem(file.c_str()));
  AppendNamed(entry, "name", ZenItem(item.name.c_str()));
  AppendNamed(entry, "tstamp", ZenItem(DateOf(item.mtime)));
  AppendNamed(entry, "compressed_size", ZenItem(static_cast<double>(item.compressed), 0));
  AppendNamed(entry, "uncompressed_size", ZenItem(static_cast<double>(item.uncompressed), 0));
  AppendNamed(result, "", entry);
}

// Adds up the sizes the archive states, counting a negative one as 0, and holds the sum against
// the limit before anything is unpacked. Callers then use the sum as their byte budget, so an
// archive that understates its sizes runs out of budget during extraction.
uint64_t DeclaredTotal(const std::vector<archive::ZipItem>& items) {
  uint64_t total = 0;
  for (const archive::ZipItem& item : items) total += item.uncompressed > 0 ? static_cast<uint64_t>(item.uncompressed) : 0;
  const uint64_t limit = archive::Limits().per_extraction;
  if (total > limit) archive::RaiseAboveLimit("UnzipItem", limit);
  return total;
}

}  // namespace

// Builds the archive in a scratch file first and touches the target only when the bytes are
// complete and the quota has room. A failure while packing therefore leaves an existing target as
// it was.
bool RfsZip(ZenItem& result, const PositionalArguments& arguments) {
  const char* name = arguments[0].GetString();
  const TraceScope trace("rfs_zip", [&] { return GStr::Format("zipfile='%.128s'", name); });
  result.SetBool(false);
  const std::shared_ptr<RfsStore> store = CurrentRfsStore();
  const TreePath target = ValidatePath(store.get(), name);
  if (store->Quota() == RfsStore::kReadOnly) RaiseCoded('R', 10);
  const archive::ScratchFile scratch("zip");
  const platform::UniqueFd built = OpenScratch(scratch);
  WriteArchive(built.get(), arguments[1], arguments.Count() > 2 ? arguments[2].GetString() : "", StorePathOf);
  const std::string bytes = archive::ReadWhole(built.get());
  struct stat status;
  // The size of a regular file about to be overwritten goes into the reservation, so that the
  // quota can weigh the new bytes against those they replace. Any other target counts as 0.
  const uint64_t replaced = StatusOf(target, status) && S_ISREG(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
  RfsStore::Reservation reservation = store->Reserve(bytes.size(), replaced);
  // O_TRUNC empties the old file at once, which is why the reservation comes before this line.
  const platform::UniqueFd fd = OpenIn(target, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) RaiseOpenFailure(GStr(name), errno);
  if (!WriteAll(fd.get(), bytes)) {
    // Saved first because unlinkat may change errno, and the message must describe the failed
    // write.
    const int error = errno;
    unlinkat(target.parent.get(), target.leaf.c_str(), 0);
    RaiseCoded('R', 16, {{"path", GStr(name)}, {"description", ErrnoText(error)}});
  }
  reservation.Settle();
  result.SetBool(true);
  return true;
}

// Reserves the declared total, stages the entries one by one below the target directory and
// commits them together at the end. The result list grows along the way.
bool RfsUnzip(ZenItem& result, const PositionalArguments& arguments) {
  const char* name = arguments[0].GetString();
  const char* target_name = arguments[1].GetString();
  const TraceScope trace("rfs_unzip", [&] { return GStr::Format("zipfile='%.128s'", name); });
  result.SetList();
  const std::shared_ptr<RfsStore> store = CurrentRfsStore();
  const TreePath path = ValidatePath(store.get(), name);
  TreePath target;
  struct stat status;
  // A refused path, a missing target and one that is not a directory all end in the same R009.
  if (CheckPath(store.get(), target_name, target) || !StatusOf(target, status) || !S_ISDIR(status.st_mode)) {
    RaiseCoded('R', 9, {{"dir", GStr(target_name)}});
  }
  if (store->Quota() == RfsStore::kReadOnly) RaiseCoded('R', 10);
  const std::unique_ptr<archive::ZipReader> reader = OpenArchive(path, name, arguments, 2);
  const std::vector<archive::ZipItem> items = FileItems(*reader, true);
  const uint64_t declared = DeclaredTotal(items);
  RfsStore::Reservation reservation = store->Reserve(declared, 0);
  const platform::UniqueFd base = OpenIn(target, O_PATH | O_DIRECTORY);
  if (!base) RaiseCoded('R', 9, {{"dir", GStr(target_name)}});
  uint64_t written = 0;
  StagedExtraction extraction(base.get());
  for (const archive::ZipItem& item : items) {
    std::string relative = platform::Cp1252ToUtf8(item.name);
    // Archives may separate directories with backslashes: "docs\a.txt" becomes "docs/a.txt". Doing
    // this after the conversion is harmless, as no multibyte UTF-8 character contains that byte.
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    const platform::UniqueFd file = extraction.Stage(relative);
    if (!file) archive::RaiseKitError("UnzipItem", ZIP_ER_OPEN, archive::KitText(ZIP_ER_OPEN));
    // Each entry may use only what the earlier ones left. With 1000 bytes declared and 600
    // written, the next one gets 400.
    written += ExtractInto(*reader, item, file.get(), declared - written);
    AppendExtracted(result, GStr(std::string(target_name) + "/" + item.name), item);
  }
  if (!extraction.Commit()) archive::RaiseKitError("UnzipItem", ZIP_ER_RENAME, archive::KitText(ZIP_ER_RENAME));
  reservation.Settle();
  // The reservation was settled at the declared size, so the count is corrected by the difference:
  // 1000 declared and 900 written gives -100.
  store->Count(static_cast<int64_t>(written) - static_cast<int64_t>(declared));
  return true;
}

bool TmpfileZip(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("tmpfile_zip");
  result.SetUndef();
  archive::ScratchFile scratch("zip");
  const platform::UniqueFd built = OpenScratch(scratch);
  WriteArchive(built.get(), arguments[0], arguments.Count() > 1 ? arguments[1].GetString() : "", ValidateTmpfile);
  // Must come after WriteArchive: a scratch file that is not kept goes away with its object, which
  // clears up after a failed call.
  scratch.Keep();
  result.SetString(scratch.Path().c_str());
  return true;
}

// Unpacks each entry into a scratch file of its own, so directories and name clashes in the
// archive do not matter. Callers find the files through the returned list.
bool TmpfileUnzip(ZenItem& result, const PositionalArguments& arguments) {
  const char* name = arguments[0].GetString();
  const TraceScope trace("tmpfile_unzip", [&] { return GStr::Format("zipfile='%.128s'", name); });
  result.SetList();
  const TreePath path = ValidateTmpfile(name);
  const std::unique_ptr<archive::ZipReader> reader = OpenArchive(path, name, arguments, 1);
  const std::vector<archive::ZipItem> items = FileItems(*reader, false);
  uint64_t budget = DeclaredTotal(items);
  // Kept only once every entry is out: a failed call leaves none behind.
  std::list<archive::ScratchFile> unpacked;
  for (const archive::ZipItem& item : items) {
    // A list does not move its elements as it grows, so each scratch file stays the object that
    // was built here until the loop below keeps it.
    const archive::ScratchFile& scratch = unpacked.emplace_back("unz");
    // ValidateTmpfile turns the new file's path into the TreePath that OpenIn takes. The file
    // exists already, hence no O_CREAT.
    const platform::UniqueFd file = OpenIn(ValidateTmpfile(scratch.Path().c_str()), O_WRONLY | O_TRUNC);
    if (!file) RaiseOpenFailure(scratch.Path(), errno);
    budget -= ExtractInto(*reader, item, file.get(), budget);
    AppendExtracted(result, scratch.Path(), item);
  }
  for (archive::ScratchFile& scratch : unpacked) scratch.Keep();
  return true;
}

}  // namespace files
