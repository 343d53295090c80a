// What a client outside "sysinfo acl" is shown of a failure, when the
// application parameter "debug" is not set: the error's code and title and
// the path it asked for, never the server's paths, the database's or
// script's text, posted data or the engine's class names; those go to the
// error log. Every text shown is HTML-escaped.
#pragma once

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

namespace error_pages {

// The status line of an exception answered in brief.
extern const char kBriefExceptionStatus[];

// The page of an exception that ended the request: the heading, the code
// and title of `error` (nothing for an exception from outside the engine,
// without one) and `path`.
GStr BriefException(GErrMsg* error, const GStr& path);
// The own page of an error answered with its HTTP status.
GStr BriefHttpPage(const GStr& status, GErrMsg& error, const GStr& path);
// One entry of the error list: its code, title and `path`.
GStr BriefErrorParagraph(const ZenItem& entry, const GStr& path);

}  // namespace error_pages
