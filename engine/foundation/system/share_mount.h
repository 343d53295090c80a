// MountShare: connects the network share a configured path lies on, with a
// time limit (a share whose server is gone can block for minutes).
#pragma once

#include "engine/foundation/text/gstr.h"
#include "platform/process/cifs_mount.h"

// True when `path` is no UNC path ("\\server\share..."), which needs no
// connecting, or when its share is connected (platform/process/cifs_mount.h says how).
// The helper thread acts as the engine's "run as" account when one is set;
// the mount helper then is not used (mounting needs root), and the share must
// be mounted by the administrator.
// False with the last error set otherwise: 1460 after `seconds`, 4 when no
// helper thread could start, else the connection's error, which also goes to
// the error log as "Mounting of share '<path>' failed:\n<error text>".
// `user` and `password` (plain, not scrambled) may be null.
bool MountShare(const char* path, const char* user, const char* password, int seconds);
bool MountShare(const char* path, const char* user, const char* password, int seconds,
                const platform::CifsMountSystem& system);
