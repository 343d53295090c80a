// Where an FTP upload puts a file on the server.
//
// The URL's path names the remote file relative to the login directory; for a
// URL whose scheme is written "ftp" the cracked path has already lost its
// leading "/", while one written otherwise ("FTP://host/in/") keeps it and so
// names the file from the server's root. A path that is empty or ends in "/"
// names a directory: the file goes there under the temporary name (with
// "transfername") or under its name relative to the section's directory
// ("sub/name", its subdirectories joined by "/").
#pragma once

#include "engine/foundation/text/gstr.h"

// The remote name for `path` (the cracked URL path) and `name` (the
// temporary name, or the file's relative name).
GStr FtpRemoteName(const GStr& path, const GStr& name);

// The directory part of a remote name ("in/sub" of "in/sub/a.txt"); empty
// when the name holds no "/" but a leading one.
GStr FtpRemoteDirectory(const GStr& remote_name);
