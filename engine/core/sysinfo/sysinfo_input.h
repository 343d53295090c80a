// What the system-information pages read of their request: the "input"
// scope (the query, and the form fields of a POST), the per-process token
// that admin actions must carry, and the common head of their tables.
//
// Actions that change the engine (restart, exit, cancelling a thread,
// flushing the cache or the database contexts) run only for a POST that
// carries the token printed in the page's own form: a link or a form of a
// foreign page cannot trigger them in an administrator's browser.
#pragma once

#include "engine/core/input_option/input_option.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/foundation/text/gstr.h"

// Whether "input::<name>" reads `value`, ignoring case.
bool InputIs(GHttpRequest& request, const char* name, const char* value);

// The token of this process: 30 random hexadecimal characters, drawn once.
const GStr& AdminToken();
// A POST whose "token" field is the process's token.
bool IsAdminPost(GHttpRequest& request);
// The opening of a form that posts to the page itself, with the token:
// "<form method=\"post\" action=\"...\">" and the hidden field.
GStr AdminFormStart(GHttpRequest& request);

// The head of a table page, titled "Sysinfo: <title>", its cells aligned
// top. `title` and `heading` are HTML already.
GStr TablePageHead(GHttpRequest& request, const char* title, const char* heading);
