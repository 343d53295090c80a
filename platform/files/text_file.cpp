/*
 * Loads a file whole, and finds a labelled number in such text.
 */
#include "platform/files/text_file.h"

#include <cerrno>
#include <sstream>

#include "platform/files/file_bytes.h"
#include "platform/base/last_error.h"

namespace platform {

bool ReadTextFile(const std::string& path, std::string& text) {
  if (ReadWholeFile(path, text)) return true;
  SetLastErrorFromErrno(errno);
  return false;
}

int64_t KilobyteField(const std::string& text, const std::string& name) {
  const std::string label = name + ":";
  size_t at = 0;
  // The first line has no line feed before it, so it is tested apart. Elsewhere the line feed
  // keeps "Free:" from matching inside "MemFree:".
  if (text.compare(0, label.size(), label) != 0) {
    at = text.find("\n" + label);
    if (at == std::string::npos) return -1;
    at += 1;
  }
  std::istringstream fields(text.substr(at + label.size()));
  int64_t value = 0;
  std::string unit;
  fields >> value >> unit;
  return unit == "kB" ? value * 1024 : value;
}

}  // namespace platform
