// The options a page reads from its request's "input" scope (the query, and
// the form fields of a POST). A request without that scope, or an option
// not given, reads as absent: pages fall back to their defaults rather than
// fail on a bare URL.
#pragma once

#include "engine/foundation/text/gstr.h"

class GHttpRequest;

// Whether "input::<name>" is given at all.
bool HasInputOption(GHttpRequest& request, const char* name);
// The text of "input::<name>"; "" when it is not given.
GStr InputOption(GHttpRequest& request, const char* name);
