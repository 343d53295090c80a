/*
 * Turns the text of the mount table into entries, line by line. Each line is split at blanks, its
 * numbers are checked and its text fields decoded; a line that fails any step is dropped and
 * parsing goes on with the next.
 */
#include "platform/drives/mount_info.h"

#include <charconv>

namespace platform {
namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The blank-separated fields of one line.
std::vector<std::string_view> Fields(std::string_view line) {
  // The views point into the table's text and must not outlive it. Runs of blanks give no empty
  // fields.
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

// The whole text must be a number that fits: "8x" fails because parsing stops before the end, and
// so do empty or overflowing fields.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

bool ParseLine(std::string_view line, MountInfoEntry& entry) {
  const std::vector<std::string_view> fields = Fields(line);
  // Six fixed fields, the optional ones, "-", then type, source and options.
  size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  // In "24 1 8:17 / /mnt rw shared:1 - ext4 /dev/sdb1 rw" the separator is field 7, the type 8 and
  // the source 9. Without a "-" the search runs off the end and fails here too.
  if (separator + 2 >= fields.size()) return false;
  const std::string_view device = fields[2];
  const size_t colon = device.find(':');
  if (colon == std::string_view::npos) return false;
  if (!ParseNumber(fields[0], entry.id) || !ParseNumber(fields[1], entry.parent_id) ||
      !ParseNumber(device.substr(0, colon), entry.major) || !ParseNumber(device.substr(colon + 1), entry.minor)) {
    return false;
  }
  // Decoding must follow the splitting, or a decoded blank in a path would break the field in two.
  entry.root = DecodeMountInfoField(fields[3]);
  entry.mount_point = DecodeMountInfoField(fields[4]);
  entry.fs_type = DecodeMountInfoField(fields[separator + 1]);
  entry.source = DecodeMountInfoField(fields[separator + 2]);
  return true;
}

}  // namespace

std::string DecodeMountInfoField(std::string_view field) {
  std::string decoded;
  decoded.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // Three octal digits make one byte, so the first is at most 3.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
      // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. Decoded bytes are not looked at again, so
      // "\134040" becomes a backslash followed by "040".
      decoded.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      decoded.push_back(field[i]);
    }
  }
  return decoded;
}

std::vector<MountInfoEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountInfoEntry> entries;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    MountInfoEntry entry;
    if (ParseLine(text.substr(at, end - at), entry)) entries.push_back(std::move(entry));
    at = end + 1;
  }
  return entries;
}

}  // namespace platform
