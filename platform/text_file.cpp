/*
 * Loads a whole file into a string with plain descriptor reads, and picks single numbers out of
 * text made of "Name: value kB" lines.
 */
#include "platform/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "platform/last_error.h"
#include "platform/unique_fd.h"

namespace platform {

bool ReadTextFile(const std::string& path, std::string& text) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  std::string result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return false;
    }
    result.append(buffer, static_cast<size_t>(n));
  }
  // The caller's string changes only here, so a failed read leaves it as it was.
  text = std::move(result);
  return true;
}

int64_t KilobyteField(const std::string& text, const std::string& name) {
  const std::string label = name + ":";
  size_t at = 0;
  // The label must begin a line: "Size" is not found inside "VmSize:".
  if (text.compare(0, label.size(), label) != 0) {
    at = text.find("\n" + label);
    if (at == std::string::npos) return -1;
    at += 1;
  }
  std::istringstream fields(text.substr(at + label.size()));
  int64_t value = 0;
  std::string unit;
  fields >> value >> unit;
  // "Size: 4 kB" gives 4096; a label with no number after it gives 0, not -1.
  return unit == "kB" ? value * 1024 : value;
}

}  // namespace platform
