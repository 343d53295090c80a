// zip and unzip: a ZIP archive of a list of entries as a binary value, and
// the entries of such an archive.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/funcs/compression/archive_entries.h"
#include "engine/funcs/compression/compression_handlers.h"
#include "engine/funcs/compression/scratch_file.h"
#include "engine/funcs/compression/zip_kit.h"
#include "engine/values/model/zen_list.h"
#include "platform/base/unique_fd.h"

namespace compression {

// The archive is built in a scratch file and read back whole. The order of the declarations
// matters: on return or throw the descriptor closes first, and then `scratch` removes the file.
bool Zip(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("zip");
  const std::string password = arguments.Count() > 1 ? arguments[1].GetString() : "";
  const archive::ScratchFile scratch("zip");
  // Without O_CREAT the file must already exist at this point. It is opened for reading as well,
  // because ReadWhole uses the same descriptor.
  const platform::UniqueFd fd(open(scratch.FilePath().c_str(), O_RDWR | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) archive::RaiseKitError("CreateZip", 1, archive::KitText(ZIP_ER_OPEN));
  archive::ZipWriter writer(fd.get(), password);
  const ZenItem& entries = arguments[0];
  for (int i = 0; i < entries.GetListCount(); ++i) {
    // Entries are checked and written one at a time. A wrong third entry raises after two were
    // written, and the scratch file goes away with them.
    const archive::MemoryEntry entry = archive::MemoryEntryOf(*entries.GetListItem(i), i + 1);
    const int rc = writer.Add(archive::ToOem(entry.name), entry.data, entry.mtime);
    if (rc != 0) archive::RaiseKitError("ZipAdd", rc, writer.Message());
  }
  // Close has to come before ReadWhole, as it writes the central directory without which the
  // archive is not complete.
  const int rc = writer.Close();
  if (rc != 0) archive::RaiseKitError("CloseZip", rc, writer.Message());
  const std::string bytes = archive::ReadWhole(fd.get());
  result.SetBinary(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

// The reader works on the argument's own bytes without a copy, so these must stay unchanged until
// the reader is gone.
bool Unzip(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("unzip");
  const ZenItem& data = arguments[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data.GetBinaryData()),
                               static_cast<size_t>(data.GetBinaryLength()));
  const std::string password = arguments.Count() > 1 ? arguments[1].GetString() : "";
  std::string message;
  // Null, for a call with one argument, sets no password at all.
  const std::unique_ptr<archive::ZipReader> reader =
      archive::ZipReader::FromBytes(bytes, arguments.Count() > 1 ? password.c_str() : nullptr, message);
  if (!reader) archive::RaiseKitError("OpenZip", 1, message);
  const int64_t count = reader->Count();
  if (count < 0) archive::RaiseKitError("GetZipItem", ZIP_ER_INVAL, reader->Message());
  archive::RequireEntriesWithinLimit(count);
  result.SetList();
  // One budget for all entries together: with the default of 256 MiB, an entry of 200 MiB leaves
  // 56 MiB for the rest.
  uint64_t left = archive::Limits().per_value;
  for (int64_t index = 0; index < count; ++index) {
    archive::ZipItem item;
    int rc = reader->Item(static_cast<uint64_t>(index), item);
    if (rc != 0) archive::RaiseKitError("GetZipItem", rc, reader->Message());
    // Skipped entries still counted towards the entry limit above.
    if (item.directory || item.uncompressed < 0) continue;
    std::string content;
    // The sink accepts every piece, so a write error cannot come from here. Too many bytes do not
    // return a code but throw out of Extract.
    rc = reader->Extract(item.index, left, "UnzipItem", [&](const char* piece, size_t length) {
      content.append(piece, length);
      return true;
    });
    if (rc != 0) archive::RaiseKitError("UnzipItem", rc, reader->Message());
    // Cannot wrap, since Extract hands out no more than `left` bytes.
    left -= content.size();
    ZenItem entry;
    entry.SetList();
    entry.GetList()->Append(ZenItem(item.name.c_str()).GetValue(), GStr("filename"));
    entry.GetList()->Append(ZenItem(static_cast<const void*>(content.data()), static_cast<int>(content.size())).GetValue(), GStr("data"));
    GDateTime stamp;
    stamp.SetTime(item.mtime);
    entry.GetList()->Append(ZenItem(stamp).GetValue(), GStr("tstamp"));
    result.GetList()->Append(entry.GetValue(), GStr());
  }
  return true;
}

}  // namespace compression
