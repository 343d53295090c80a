// The mounts of the machine as the service sees them: every mount point, and
// which of them are drives.
//
// A drive is a mount of a block device: its source is a device node below
// "/dev/", it mounts the whole file system (a bind mount of a part of one is
// no drive; containers bind files and directories of the host's disk), and it
// is the first mount of that device in the table (a second mount of the same
// device shows the same medium again). proc, sysfs, tmpfs, overlay and the
// like are no drives. A file belongs to the mount with the longest mount
// point that is a prefix of its path on a "/" boundary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/mount_info.h"

namespace platform {

struct Mount {
  std::string point;   // the mount point, decoded
  std::string device;  // the source as the table gives it ("/dev/sdb1")
  uint64_t id = 0;     // the kernel's mount id: a new mount gets a new one
  bool is_drive = false;

  bool operator==(const Mount& other) const = default;
};

// Every entry of the table as a Mount, in its order, drives marked.
std::vector<Mount> MountsFromInfo(const std::vector<MountInfoEntry>& entries);

// The mount that holds `path` (an absolute path): the one with the longest
// mount point equal to the path or followed in it by "/"; null when none does.
const Mount* FindMountOf(std::string_view path, const std::vector<Mount>& mounts);

}  // namespace platform
