/*
 * Connects a share by turning its UNC path into a local directory and, where possible, having the
 * mount helper mount the share there. ConnectCifsShare maps the path, looks the share's directory
 * up in the mount table and then either runs the helper or merely checks that the directory
 * exists. On the helper path, the credentials file lives exactly as long as the run, and the
 * helper's exit code and printed text become the Win32 result.
 */
#include "platform/process/cifs_mount.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/files/file_bytes.h"
#include "platform/base/last_error.h"
#include "platform/registry/path_map.h"
#include "platform/process/process_run.h"
#include "platform/base/unique_fd.h"

namespace platform {
namespace {

bool IsOctalDigit(char ch) { return ch >= '0' && ch <= '7'; }

// Undoes the octal escapes (\040 for a blank) of the mount table.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash without three octal digits after it is copied as it stands. For \040 the sum is
    // 0*64 + 4*8 + 0 = 32, a blank.
    if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) &&
        IsOctalDigit(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// An impersonating thread does not count as root here, since geteuid gives the effective id;
// access checks with the real one.
bool HelperUsable(const CifsMountSystem& system) {
  return geteuid() == 0 && access(system.helper.c_str(), X_OK) == 0;
}

// "\\server\share" of "\\server\share\rest".
std::string ShareRoot(const std::string& unc_path) {
  // The search starts behind the two leading backslashes: the first hit ends the server name, the
  // second the share name. In \\srv\data\x these are at 5 and 10, so ten characters stay. With no
  // second hit, end is npos and the whole path is kept.
  size_t end = unc_path.find('\\', 2);
  if (end != std::string::npos) end = unc_path.find('\\', end + 1);
  return unc_path.substr(0, end);
}

// The mount helper's name of a share: "//server/share" in UTF-8.
std::string ShareName(const std::string& unc_path) {
  std::string share = Cp1252ToUtf8(ShareRoot(unc_path));
  for (char& ch : share) ch = ch == '\\' ? '/' : ch;
  return share;
}

// The directory the path map gives `path`, in UTF-8; "" when it has none.
std::string MappedDirectory(const std::string& path, const CifsMountSystem& system) {
  std::string mapped;
  RegistryStore& store = system.store != nullptr ? *system.store : RegistryStore::Default();
  return MapWindowsPath(path, mapped, store) ? Cp1252ToUtf8(mapped) : std::string();
}

// A credentials file for the helper; "" with the last error set on failure.
class CredentialsFile {
 public:
  CredentialsFile(const std::string& dir, const std::string& user, const std::string& password) {
    std::string pattern = dir + "/cifs-credentials-XXXXXX";
    // mkstemp writes the name it chose into pattern, so pattern holds the real path afterwards.
    UniqueFd fd(mkstemp(pattern.data()));  // mode 0600
    if (!fd) {
      error_ = Win32ErrorFromErrno(errno);
      return;
    }
    // Set only once the file exists, so the destructor removes nothing this object did not create.
    path_ = pattern;
    // The helper takes the domain on a line of its own: DOM\ann gives username=ann and domain=DOM.
    const size_t slash = user.find('\\');
    std::string text = "username=" + (slash == std::string::npos ? user : user.substr(slash + 1)) + "\n";
    text += "password=" + password + "\n";
    if (slash != std::string::npos) text += "domain=" + user.substr(0, slash) + "\n";
    if (!WriteAll(fd.get(), text)) error_ = kErrorDiskFull;
  }
  ~CredentialsFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  CredentialsFile(const CredentialsFile&) = delete;
  CredentialsFile& operator=(const CredentialsFile&) = delete;

  const std::string& path() const { return path_; }
  uint32_t error() const { return error_; }

 private:
  std::string path_;
  uint32_t error_ = kErrorSuccess;
};

// The Win32 code for what the helper printed: its "mount error(N)" as errno N.
uint32_t HelperError(const std::string& output) {
  // A text with "mount error(13)" gives errno 13, mapped to its Win32 code; without a positive
  // number the result is kErrorBadNetPath.
  const size_t at = output.find("mount error(");
  int err = 0;
  if (at != std::string::npos && sscanf(output.c_str() + at, "mount error(%d)", &err) == 1 && err > 0) {
    return Win32ErrorFromErrno(err);
  }
  return kErrorBadNetPath;
}

uint32_t RunHelper(const std::string& unc_path, const std::string& mount_point, const std::string& user,
                   const std::string& password, int limit_ms, const CifsMountSystem& system) {
  // Must stay in scope until RunProcess returns: the helper reads the file by its path, and the
  // destructor unlinks it on every return below.
  CredentialsFile credentials(system.credentials_dir, user, password);
  if (credentials.path().empty() || credentials.error() != kErrorSuccess) return credentials.error();
  const ProcessResult result = RunProcess(
      {system.helper, ShareName(unc_path), mount_point, "-o", "credentials=" + credentials.path()}, limit_ms);
  if (!result.started) return kErrorBadNetPath;
  if (result.timed_out) return kErrorTimeout;
  return result.exit_code == 0 ? kErrorSuccess : HelperError(result.output);
}

}  // namespace

bool IsMountPoint(const std::string& directory, const std::string& mountinfo) {
  std::ifstream in(mountinfo);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    // The mount point is the fifth field of a mountinfo line; a line with fewer fields is skipped.
    if (fields >> id >> parent >> device >> root >> mount_point && Unescape(mount_point) == directory) return true;
  }
  return false;
}

uint32_t ConnectCifsShare(const std::string& unc_path, const std::string& user, const std::string& password,
                          int limit_ms, const CifsMountSystem& system) {
  const std::string directory = MappedDirectory(unc_path, system);
  if (directory.empty()) return kErrorBadNetPath;
  // The share's root is mapped separately because unc_path may lead deeper. The path map may know
  // only the deeper path; share_directory is then empty, no mount is tried and directory itself is
  // checked below.
  const std::string share_directory = MappedDirectory(ShareRoot(unc_path), system);
  if (user.find_first_of("\r\n") != std::string::npos || password.find_first_of("\r\n") != std::string::npos) {
    return kErrorInvalidParameter;  // would add lines to the credentials file
  }
  if (!share_directory.empty() && !IsMountPoint(share_directory, system.mountinfo) && HelperUsable(system)) {
    return RunHelper(unc_path, share_directory, user, password, limit_ms, system);
  }
  // Connected means the share is there; what lies below it is the caller's business.
  const std::string& connected = share_directory.empty() ? directory : share_directory;
  struct stat st;
  if (stat(connected.c_str(), &st) != 0) return errno == ENOENT ? kErrorBadNetPath : Win32ErrorFromErrno(errno);
  return S_ISDIR(st.st_mode) ? kErrorSuccess : kErrorBadNetPath;
}

}  // namespace platform
