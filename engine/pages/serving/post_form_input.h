// The body of a POST parsed into the "input" scope by its content type.
#pragma once

#include "engine/foundation/text/gstr.h"

class GHttpRequest;
class GScope;

// The boundary parameter of a multipart content type as it stands: a
// quoted one with its quotes (the multipart parser takes them off), an
// unquoted one up to ";" or white space; false when there is none.
bool FindMultipartBoundary(const GStr& content_type, GStr& boundary);

// "application/x-www-form-urlencoded" (alone or with parameters) is read
// like a query string; "multipart/form-data" part by part (without boundary
// the error log says so and nothing is read); both media types are compared
// without case. Any other type (text/plain, application/tarvo-import, none)
// leaves the body to the page.
void ParsePostInput(GHttpRequest& request, GScope& input);
