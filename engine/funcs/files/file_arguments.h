// What the store, temporary-file and archive functions share in taking their
// arguments and giving results: data bytes, offsets, times.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "engine/foundation/time/gdatetime.h"
#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace files {

// A binary value's bytes, else the value's text.
std::string_view DataOf(const ZenItem& value);

// A number argument cut to an integer; `fallback` when not given.
int64_t IntegerArgument(const PositionalArguments& arguments, int index, int64_t fallback);

// A datetime taken as local time, in seconds since 1970 UTC.
int64_t SecondsOf(const GDateTime& date);

// Seconds since 1970 UTC as a datetime, local or UTC, precision 0.
GDateTime DateOf(int64_t seconds, bool utc = false);

// Sets the modification time of the open file `fd` (Linux keeps no settable
// birth time; the access time stays). False with errno set.
bool SetModificationTime(int fd, int64_t seconds);

// The times listings and status lists show, seconds since 1970 UTC.
struct FileTimes {
  int64_t created;  // birth time where the file system keeps one, else mtime
  int64_t modified;
  int64_t accessed;
};
// The times of entry `name` of the directory `directory_fd` (its status
// given), links not followed.
FileTimes TimesOf(int directory_fd, const char* name, const struct stat& status);

// A file size as the listings show it: 4294967295 for 4 GiB or more.
double ShownSize(const struct stat& status);

// Appends `value` under `name` to the list held by `list`.
void AppendNamed(ZenItem& list, const char* name, const ZenItem& value);

}  // namespace files
