// URLs as they may appear in the log: a password in the user information
// ("ftp://user:secret@host/") never reaches a log line.
#pragma once

#include "engine/foundation/text/gstr.h"

// The URL with the password of its user information replaced by "***"
// ("ftp://user:***@host/in"); the user name stays, to tell accounts apart. A
// URL without a password comes back unchanged.
GStr MaskUrlPassword(const GStr& url);

// The same for a URL that could not be split into its parts: where its user
// information ends cannot be told ("ftp://user:pa/ss@host/" or a scheme
// written "ftp:/"), so everything from the first ":" after the scheme's "://"
// (or from the start) to the last "@" is replaced.
GStr MaskMalformedUrlPassword(const GStr& url);
