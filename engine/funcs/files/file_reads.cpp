// The reading family of the store and the temporary files: rfs_read,
// rfs_md5_hash, rfs_sha256_hash and their twins.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "engine/extfuncs/crypto/sha256.h"
#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/files/file_arguments.h"
#include "engine/funcs/files/file_errors.h"
#include "engine/funcs/files/file_handlers.h"
#include "engine/funcs/files/tree_path.h"

namespace files {
namespace {

// Hashing reads through one buffer of this size, so its memory use does not grow with the file.
constexpr size_t kHashPiece = 4096;

// Where the bytes go, piece by piece.
using ByteSink = std::function<void(const char* bytes, size_t length)>;

// The range of the arguments (offset, length) of the file: opened, measured,
// and read into `sink` in pieces of at most `piece` bytes (0: all at once).
void ReadRange(const TreePath& path, const char* name, const PositionalArguments& arguments, size_t piece,
               const std::function<void(uint64_t count)>& start, const ByteSink& sink) {
  // A negative offset acts as 0 and a negative length as no limit, so the defaults cover the whole
  // file.
  const int64_t offset = IntegerArgument(arguments, 1, 0);
  const int64_t length = IntegerArgument(arguments, 2, -1);
  const platform::UniqueFd fd = OpenIn(path, O_RDONLY);
  if (!fd) RaiseOpenFailure(GStr(name), errno);
  struct stat status;
  if (fstat(fd.get(), &status) != 0) ThrowAssertion("len != -1L", __FILE__, __LINE__);
  // Opening a directory with O_RDONLY succeeds on Linux, so it is turned away here with the same
  // error as a failed open.
  if (S_ISDIR(status.st_mode)) RaiseOpenFailure(GStr(name), EISDIR);
  int64_t count = status.st_size;
  // For a file of 100 bytes, offset 90 and length 20 give a count of 10. Offset 120 gives -20,
  // which is raised to 0, so a range past the end is empty and not an error.
  if (offset > 0) count -= offset;
  if (length >= 0 && length < count) count = length;
  if (count < 0) count = 0;
  // The count is announced before the first piece so that ReadInto can reserve its space once; the
  // hashes ignore it.
  start(static_cast<uint64_t>(count));
  std::string buffer(piece == 0 ? static_cast<size_t>(count) : piece, '\0');
  int64_t position = offset > 0 ? offset : 0;
  int64_t left = count;
  while (left > 0) {
    // When piece is 0 the buffer holds the whole range. A count of 0 then makes it empty, but the
    // loop is not entered.
    const size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
    const ssize_t got = pread(fd.get(), buffer.data(), want, position);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes means that the file became shorter after fstat. That case and a read error both
    // leave the loop with left above 0, which the check below catches.
    if (got <= 0) break;
    sink(buffer.data(), static_cast<size_t>(got));
    position += got;
    left -= got;
  }
  if (left != 0) ThrowAssertion("bytes_left == 0", __FILE__, __LINE__);
}

GStr Quoted(const char* name) { return GStr::Format("filename='%.128s'", name); }

}  // namespace

// Gathers the whole range in memory and sets the result only after ReadRange has returned, so a
// range cut short never appears as data.
bool ReadInto(ZenItem& result, const TreePath& path, const PositionalArguments& arguments) {
  const char* name = arguments[0].GetString();
  std::string bytes;
  ReadRange(path, name, arguments, 0, [&](uint64_t count) { bytes.reserve(count); },
            [&](const char* piece, size_t length) { bytes.append(piece, length); });
  TraceLine("Read %ld bytes", static_cast<long>(bytes.size()));
  result.SetBinary(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

// Feeds the digest piece by piece and takes the hex text only once the full range went through.
// The offset and length arguments apply as they do for reading.
bool Md5Into(ZenItem& result, const TreePath& path, const PositionalArguments& arguments) {
  GMD5 digest;
  ReadRange(path, arguments[0].GetString(), arguments, kHashPiece, [](uint64_t) {},
            [&](const char* piece, size_t length) { digest.Update(piece, static_cast<int>(length)); });
  result.SetString(digest.HexDigest());
  return true;
}

// Takes the same route as Md5Into; the store and the temporary files both hash through it and
// differ only in how they obtain the path.
bool Sha256Into(ZenItem& result, const TreePath& path, const PositionalArguments& arguments) {
  Sha256 digest;
  ReadRange(path, arguments[0].GetString(), arguments, kHashPiece, [](uint64_t) {},
            [&](const char* piece, size_t length) { digest.Update(piece, static_cast<int>(length)); });
  result.SetString(digest.HexDigest());
  return true;
}

bool RfsRead(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("rfs_read", [&] { return Quoted(arguments[0].GetString()); });
  // Set before the path is looked at, so the result is already undef if a later step fails.
  result.SetUndef();
  return ReadInto(result, ValidatePath(CurrentRfsStore().get(), arguments[0].GetString()), arguments);
}

bool RfsMd5Hash(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("rfs_md5_hash", [&] { return Quoted(arguments[0].GetString()); });
  result.SetUndef();
  return Md5Into(result, ValidatePath(CurrentRfsStore().get(), arguments[0].GetString()), arguments);
}

bool RfsSha256Hash(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("rfs_sha256_hash", [&] { return Quoted(arguments[0].GetString()); });
  result.SetUndef();
  return Sha256Into(result, ValidatePath(CurrentRfsStore().get(), arguments[0].GetString()), arguments);
}

}  // namespace files
