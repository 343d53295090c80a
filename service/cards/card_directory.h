// The directory that receives card files ("SCardDirectory"): a configured
// path (see service/log/linux_path.h) whose date patterns are expanded at
// each use; card names are never expanded.
//
// A card file is written under a hidden name beside its own ("." + name +
// ".kestro-part"), synced, and renamed into place only when complete, so a
// section watching the directory never takes a half-written card. Files are
// created afresh (never through a link planted under their name). Every call
// goes through the file-system seam; failures are logged, never thrown.
#pragma once

#include <cstdint>

#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/foundation/text/gstr.h"
#include "engine/foundation/time/gdatetime.h"
#include "platform/files/file_system.h"

class CardDirectory {
 public:
  // Cards are refused below this much free space (100 MB).
  static constexpr uint64_t kMinimumFreeBytes = 104857600;

  // `files` must outlive the object.
  explicit CardDirectory(const GStr& pattern, platform::FileSystem& files = platform::RealFileSystem());

  // False, after "WARNING: Writable space on %s is only %llu bytes!" (level
  // -1), when less than 100 MB are free to the service in the directory (a
  // directory not made yet: its nearest existing parent). True when there is
  // room or the free space cannot be learnt.
  bool HasRoom() const;
  // Whether a card file can be made: creates the directory (and its parents)
  // and in it the hidden probe ".scard_<YYMMDD_hhmmss of start>.tmp", then
  // removes the probe. False after "Writing to file '%s' failed: %s" (level -1).
  bool Probe(const GDateTime& start) const;
  // Writes `output` as the file `name` (card_name.h) in the directory, made
  // with its parents as needed; a file of that name is replaced. False after
  // "Writing to file '%s' failed: %s" (level -1), leaving nothing behind.
  bool Write(const GStr& name, const GDataBuffer& output) const;

 private:
  // The directory's path now, ending in "/", its directories created.
  GStr PreparedDirectory() const;

  const GStr pattern_;
  platform::FileSystem& files_;
};
