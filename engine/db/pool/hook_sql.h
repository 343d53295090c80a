// The SQL of a context's hook (trans_init, conn_init, conn_exit,
// trans_exit) made safe to run against a request.
//
// Every "$" reference ("$name", "${expression}", "$[name]") is evaluated
// against the request and its text bound as a parameter: the reference
// becomes a "?" and the text its value, so a request value can never change
// the SQL. A reference standing alone in quotes ('$x') takes its quotes
// along. One inside a longer quoted text ('a$x') has its value written into
// that text with each quote doubled, which keeps it data. "\$" stands for a
// "$"; a "$" that forms no reference writes nothing. Without a request the
// references bind empty texts.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"

class ValuesRequest;

struct HookSQL {
  GStr sql;
  std::vector<GStr> values;  // one per "?", in order
};

// `text` with its references bound; evaluation errors raise (GFuncExc).
HookSQL BindHookReferences(const GStr& text, ValuesRequest* request);

// Whether `text` has only blanks, tabs, carriage returns and line feeds.
bool IsBlankSQL(const GStr& text);
