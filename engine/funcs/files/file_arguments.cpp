/*
 * Converts between the values a template passes or receives and what the system calls use: data
 * bytes, whole numbers, dates, file times and sizes. No function here keeps state between calls,
 * so they can be used in any order.
 */
#include "engine/funcs/files/file_arguments.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>

#include "engine/values/model/zen_list.h"

namespace files {

std::string_view DataOf(const ZenItem& value) {
  if (value.GetType() == ZEN_BINARY) {
    return {reinterpret_cast<const char*>(value.GetBinaryData()), static_cast<size_t>(value.GetBinaryLength())};
  }
  return value.GetString();
}

int64_t IntegerArgument(const PositionalArguments& arguments, int index, int64_t fallback) {
  if (arguments.Count() <= index) return fallback;
  const double number = std::trunc(arguments[index].GetNumber());
  // Casting NaN or a double outside the int64_t range is undefined, so NaN becomes 0 and anything
  // beyond 9e18 either way becomes the nearest limit. In range, 2.9 gives 2 and -2.9 gives -2.
  if (std::isnan(number)) return 0;
  if (number > 9e18) return INT64_MAX;
  if (number < -9e18) return INT64_MIN;
  return static_cast<int64_t>(number);
}

int64_t SecondsOf(const GDateTime& date) { return date.ToTime(true); }

GDateTime DateOf(int64_t seconds, bool utc) {
  GDateTime date;
  date.SetTime(seconds, utc);
  return date;
}

bool SetModificationTime(int fd, int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT makes futimens leave the access time alone.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  return futimens(fd, times) == 0;
}

FileTimes TimesOf(int directory_fd, const char* name, const struct stat& status) {
  FileTimes times{status.st_mtim.tv_sec, status.st_mtim.tv_sec, status.st_atim.tv_sec};
  struct statx extended;
  // statx can succeed without supplying a birth time, so the mask decides whether created keeps
  // the mtime set above.
  if (statx(directory_fd, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &extended) == 0 &&
      (extended.stx_mask & STATX_BTIME) != 0) {
    times.created = extended.stx_btime.tv_sec;
  }
  return times;
}

double ShownSize(const struct stat& status) {
  return status.st_size >= 0xFFFFFFFFLL ? 4294967295.0 : static_cast<double>(status.st_size);
}

void AppendNamed(ZenItem& list, const char* name, const ZenItem& value) {
  list.GetList()->Append(value.GetValue(), GStr(name));
}

}  // namespace files
