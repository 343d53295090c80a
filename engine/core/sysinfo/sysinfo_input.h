// What the system-information pages read of their request: the "input"
// scope (the query, and the form fields of a POST), the per-process token
// that admin actions must carry, and the common head of their tables.
//
// Actions that change the engine (restart, exit, cancelling a thread,
// flushing the cache or the database contexts) run only for a POST that
// carries the token printed in the page's own form: a link or a form of a
// foreign page cannot trigger them in an administrator's browser.
#pragma once

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/text/gstr.h"

// The text of "input::<name>"; "" when it is not given.
GStr InputText(GHttpRequest& request, const char* name);
// Whether "input::<name>" is given at all.
bool HasInput(GHttpRequest& request, const char* name);
// Whether "input::<name>" reads `value`, ignoring case.
bool InputIs(GHttpRequest& request, const char* name, const char* value);

// The token of this process: 30 random hexadecimal characters, drawn once.
const GStr& AdminToken();
// A POST whose "token" field is the process's token.
bool IsAdminPost(GHttpRequest& request);
// The opening of a form that posts to the page itself, with the token:
// "<form method=\"post\" action=\"...\">" and the hidden field.
GStr AdminFormStart(GHttpRequest& request);

// The head of a table page: the title, the style of the tables and the
// heading "Sysinfo: <heading>" linking to the overview. `title` and
// `heading` are HTML already.
GStr TablePageHead(GHttpRequest& request, const char* title, const char* heading);
// A text made safe for HTML.
GStr Escaped(GStr text);
