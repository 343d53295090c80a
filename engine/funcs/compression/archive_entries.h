// The entry lists that zip, rfs_zip and tmpfile_zip take: each element a
// list of named elements, checked in order; a wrong one is S044 "Attachment
// error in zip" with its "number" (from 1) and the element's "name".
#pragma once

#include <cstdint>
#include <string>

#include "engine/values/model/zen_item.h"

namespace archive {

// An entry of zip: "filename" (string), "data" (binary or string), optional
// "tstamp" (datetime; now without it).
struct MemoryEntry {
  std::string name;  // engine text
  std::string data;
  int64_t mtime;     // seconds since 1970 UTC
};
MemoryEntry MemoryEntryOf(const ZenItem& element, int number);

// An entry of rfs_zip and tmpfile_zip: "file" (string), optional "name"
// (string) and "tstamp" (datetime). `has_time` false: the file's own time.
struct FileEntry {
  std::string file;
  std::string name;  // "" when not given
  bool has_time = false;
  int64_t mtime = 0;
};
FileEntry FileEntryOf(const ZenItem& element, int number);

}  // namespace archive
