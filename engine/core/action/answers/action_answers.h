// The answers a built-in page gives in place of serving a path: a refused
// method (405), a refused path (403), a path nobody serves (404) and the way
// to the login page (302).
//
// Every text taken from the request (method, path, query) reaches the page
// HTML-escaped and the Location header URL-encoded, so a client cannot add
// markup or headers through them.
#pragma once

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/text/gstr.h"

namespace action_answers {

// The login page of an application, below its script name.
inline constexpr const char* kLoginPage = "/public/login.zml";

}  // namespace action_answers

// "405 Method Not Allowed" naming the request's method and `path`.
void DenyMethod(GHttpRequest& request, const GStr& path);

// "403 Access Denied": the user lacks the rights for `path`.
void DenyAccess(GHttpRequest& request, const GStr& path);

// Raises H015 ("404 Not Found") as GHttpExc: no page serves `path`.
[[noreturn]] void NotFound(const GStr& path);

// "302 Moved" to the application's login page, which is told the method and
// the target (`path` and the query) to come back to, and the id of a session
// that had idled past its timeout; the output is closed after it.
void RequestLogin(GHttpRequest& request, const GStr& path);
