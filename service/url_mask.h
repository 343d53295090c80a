// URLs as they may appear in the log: a password in the user information
// ("ftp://user:secret@host/") never reaches a log line.
#pragma once

#include "engine/foundation/gstr.h"

// The URL with the password of its user information replaced by "***"
// ("ftp://user:***@host/in"); the user name stays, to tell accounts apart. A
// URL without a password comes back unchanged.
GStr MaskUrlPassword(const GStr& url);
