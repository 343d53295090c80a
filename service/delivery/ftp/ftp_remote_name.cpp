/*
 * Joins a URL path and a file name into a remote name, and finds a remote name's directory.
 */
#include "service/delivery/ftp/ftp_remote_name.h"

GStr FtpRemoteName(const GStr& path, const GStr& name) {
  if (!path.IsEmpty() && path[path.GetLength() - 1] != '/') return path;
  return path + name;
}

GStr FtpRemoteDirectory(const GStr& remote_name) {
  const int slash = remote_name.ReverseFind('/');
  return slash <= 0 ? GStr() : remote_name.Left(slash);
}
