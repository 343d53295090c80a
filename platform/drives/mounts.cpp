/*
 * Marks which mounts count as drives and finds the mount that a path lies on. A drive is the first
 * mount in the table of a device's whole file system; later mounts of the same device number stay
 * listed but unmarked.
 */
#include "platform/drives/mounts.h"

#include <set>
#include <utility>

namespace platform {
namespace {

bool IsDeviceSource(const std::string& source) { return source.size() > 5 && source.compare(0, 5, "/dev/") == 0; }

bool Holds(std::string_view mount_point, std::string_view path) {
  // "/" already ends in the slash that the test below expects after the mount point.
  if (mount_point == "/") return !path.empty() && path[0] == '/';
  // The next character must be a slash, so "/media/a" does not hold "/media/ab".
  return path.substr(0, mount_point.size()) == mount_point &&
         (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

}  // namespace

std::vector<Mount> MountsFromInfo(const std::vector<MountInfoEntry>& entries) {
  std::vector<Mount> mounts;
  mounts.reserve(entries.size());
  std::set<std::pair<uint32_t, uint32_t>> devices_seen;
  for (const MountInfoEntry& entry : entries) {
    Mount mount{entry.mount_point, entry.source, entry.id, false};
    if (IsDeviceSource(entry.source) && entry.root == "/") {
      mount.is_drive = devices_seen.insert({entry.major, entry.minor}).second;
    }
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

const Mount* FindMountOf(std::string_view path, const std::vector<Mount>& mounts) {
  const Mount* found = nullptr;
  for (const Mount& mount : mounts) {
    // The longest point wins; with equal points the later entry does, as it was mounted over the
    // earlier one.
    if (Holds(mount.point, path) && (found == nullptr || mount.point.size() >= found->point.size())) found = &mount;
  }
  return found;
}

}  // namespace platform
