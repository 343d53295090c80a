// The system-information area: every request path that begins with
// "/sysinfo" is answered here instead of by the application's pages.
//
// ViewSysinfo guards the area, fills the "input" scope from the query (and
// a POST's form fields) and hands the rest of the path (from its second '/'
// on) to the page the dispatch table names for it.
//
// The guard: a client that the "sysinfo acl" setting allows passes. Any
// other client must bring a session (cookie, or Basic credentials) with an
// identity, the application must have a rights table, and that table must
// give the identity more than 'D' on the path; anything less is refused.
#pragma once

#include <string_view>

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/text/gstr.h"

// Answers `request` for `path` ("/sysinfo..."), from the guard on.
void ViewSysinfo(GHttpRequest& request, const GStr& path);
// Whether the guard lets the request in (sets up the request's session
// when the client is not on the list).
bool SysinfoAdmits(GHttpRequest& request, const GStr& path);
// The rest of a "/sysinfo" path: from its second '/' on, "" without one.
GStr SysinfoRest(const GStr& path);
// The page the dispatch table names for `rest`; false when none does.
bool ShowSysinfoPage(GHttpRequest& request, const GStr& rest);
