// Connecting a Windows share ("\\server\share") on Linux.
//
// The share's directory comes from the path map (path_map.h). When it is
// already a mount point it counts as connected. Otherwise, when the calling
// thread acts as root and the CIFS mount helper exists, the helper mounts
// "//server/share" there; the user and password go to it in a credentials
// file (mode 0600, removed right after), never on its command line, where
// every local user could read them. Without the helper, a share counts as
// connected when its directory exists (an administrator mounts it, or it is
// a local stand-in).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class RegistryStore;

struct CifsMountSystem {
  RegistryStore* store = nullptr;  // of the path map; null: the default store; else one living as long as the process
  std::string helper = "/sbin/mount.cifs";
  std::string mountinfo = "/proc/self/mountinfo";
  std::string credentials_dir = "/tmp";  // where the short-lived credentials file goes
};

// Whether `directory` is a mount point in the mount table.
bool IsMountPoint(const std::string& directory, const std::string& mountinfo);

// Connects the share of `unc_path` (text in the system code page, as the path
// map takes it; user and password in UTF-8). `user` may be "DOMAIN\name".
// Returns a Win32 code: 0 when connected; 53 for a share without a mapping or
// whose directory does not exist; 87 for a user or password holding a line
// break; 1460 when the helper did not finish in `limit_ms` (it is then
// killed); for a failing helper its "mount error(N)" mapped from errno, else 53.
uint32_t ConnectCifsShare(const std::string& unc_path, const std::string& user, const std::string& password,
                          int limit_ms, const CifsMountSystem& system = CifsMountSystem());

}  // namespace platform
