/*
 * Writes each datagram to a new text file named after the time. Write builds the contents, then
 * tries names from NameAt one millisecond apart until one can be created, and last_ms_ carries the
 * last name's time to the next call so that names keep rising.
 */
#include "service/sources/udp/udp_data_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "engine/foundation/time/gdatetime.h"
#include "platform/files/file_bytes.h"
#include "platform/time/clock.h"

namespace {

// How many taken names are passed over before giving up: far more than a
// directory ever holds within one second.
constexpr int kNameTries = 10000;

// Turns "a\nb\r\n" into "a\r\nb\r\n": only a line feed without a carriage return before it gains
// one.
void AppendWithCrLf(std::string& out, std::string_view text) {
  char before = 0;
  for (const char c : text) {
    if (c == '\n' && before != '\r') out += '\r';
    out += c;
    before = c;
  }
}

}  // namespace

std::string GUdpDataFiles::Contents(std::string_view header, std::string_view payload) {
  std::string contents;
  contents.reserve(header.size() + payload.size() + payload.size() / 16 + 4);
  AppendWithCrLf(contents, header);
  AppendWithCrLf(contents, payload);
  return contents;
}

GStr GUdpDataFiles::NameAt(int64_t ms) const {
  GDateTime time;
  time.SetTime(ms / 1000);
  // For ms = 1700000000123 the seconds are 1700000000 and the microseconds 123000, which "fff"
  // shows as 123.
  time.SetMicroseconds(static_cast<int>(ms % 1000) * 1000);
  return "udp_" + time.Format("CCYYMMDD_hhmmss_fff") + ".txt";
}

GStr GUdpDataFiles::Write(std::string_view header, std::string_view payload) {
  const std::string contents = Contents(header, payload);
  // If the clock stands still or was set back, the name follows the last one by a millisecond.
  int64_t ms = std::max(platform::CurrentClock().NowMicros() / 1000, last_ms_ + 1);
  for (int tries = 0; tries < kNameTries; ++tries, ++ms) {
    const GStr name = NameAt(ms);
    const std::string path = directory_.str() + "/" + name.str();
    platform::UniqueFd fd = file_system_.Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (!fd) {
      if (errno == EEXIST || errno == ELOOP) continue;
      return GStr();
    }
    last_ms_ = ms;
    if (!platform::WriteAll(fd.get(), contents, file_system_)) {
      // Closing and unlinking may change errno, which the caller reads for the cause.
      const int err = errno;
      fd.reset();
      file_system_.Unlink(path);
      errno = err;
      return GStr();
    }
    return name;
  }
  errno = EEXIST;
  return GStr();
}
