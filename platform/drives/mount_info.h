// The kernel's mount table as /proc/self/mountinfo gives it, one line per
// mount, read into fields.
//
// A line: mount id, parent id, "major:minor" of the device, the root of the
// mount within its file system, the mount point, the mount options, optional
// fields up to a lone "-", the file system type, the source and the super
// block options. Blanks, tabs, line feeds and backslashes in paths are written
// as three-digit octal escapes ("\040" for a blank); the parser decodes them.
// Lines that do not have this shape are skipped: the table is read whole or
// not at all, and one odd line must not hide the drives after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MountInfoEntry {
  uint64_t id = 0;
  uint64_t parent_id = 0;
  uint32_t major = 0;
  uint32_t minor = 0;
  std::string root;  // "/" unless only a part of the file system is mounted (a bind mount)
  std::string mount_point;
  std::string fs_type;
  std::string source;  // the device ("/dev/sdb1") or what stands for one ("tmpfs", "overlay")
};

// The entries of `text`, in its order.
std::vector<MountInfoEntry> ParseMountInfo(std::string_view text);

// `field` with its octal escapes ("\ooo") decoded; a backslash not followed
// by three octal digits stays as it is.
std::string DecodeMountInfoField(std::string_view field);

}  // namespace platform
