// The files in which a listening section keeps what the devices send: one
// text file per datagram in the section's directory, where the directory
// watch finds it like any other file.
//
// A file is named "udp_CCYYMMDD_hhmmss_fff.txt" after the local time to the
// millisecond, each name later than the one before, so that the files sort
// and are delivered in the order of their datagrams. It is created only when
// no file of that name exists (O_EXCL) and never through a symbolic link
// (O_NOFOLLOW): a name that is taken, by a file of another kind or one left
// from a clock set back, gets the next millisecond, and no file is ever
// truncated or written through a link planted in the directory.
//
// The contents are text with CR LF line ends: the header rows, then the
// payload, in which a lone line feed becomes CR LF (the line ends of text
// devices come out as on Windows) while every other byte, a CR LF already
// there included, stays as it came.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/text/gstr.h"
#include "platform/files/file_system.h"

class GUdpDataFiles {
 public:
  // `directory` without a trailing "/". `file_system` must outlive this.
  explicit GUdpDataFiles(GStr directory, platform::FileSystem& file_system = platform::RealFileSystem())
      : directory_(std::move(directory)), file_system_(file_system) {}

  // Writes one file: `header` (the rows, each ending in "\n", which become
  // CR LF) followed by `payload`. Returns the file's name; empty, with errno
  // set, when it could not be written whole (a partial file is removed).
  GStr Write(std::string_view header, std::string_view payload);

  // The contents a file gets (see above).
  static std::string Contents(std::string_view header, std::string_view payload);

 private:
  GStr NameAt(int64_t ms) const;

  GStr directory_;
  platform::FileSystem& file_system_;
  int64_t last_ms_ = 0;  // of the last name given
};
