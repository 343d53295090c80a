// Reads a whole small text file (a /proc or /sys entry, a fixture), and the
// "Name:   1234 kB" fields of /proc/meminfo and /proc/PID/status.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// False, with the last error set, when the file cannot be opened or read.
bool ReadTextFile(const std::string& path, std::string& text);

// The field `name` of such a text at the start of a line, in bytes ("kB"
// counts 1024); -1 when the text has no such line.
int64_t KilobyteField(const std::string& text, const std::string& name);

}  // namespace platform
