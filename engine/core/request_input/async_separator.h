// The separator between the fields of a form body read piece by piece: "&"
// for a URL-encoded body, "--" and the boundary for a multipart one.
#pragma once

#include "engine/foundation/text/gstr.h"

// The separator for the body's content type. Raises W033 with "reason"
// "No boundary found in Content-Type: %s" for a multipart type without a
// boundary, "Do not know how to asynchronously parse Content-Type: %s" for
// any type but "application/x-www-form-urlencoded" and "multipart/form-data".
// The boundary value follows the word "boundary" and one character (the
// "="), then any blanks, tabs or "="; a quoted one ends at its closing quote,
// any other runs to the end of the type text.
GStr AsyncSeparatorFor(const char* content_type);

// Raises W033 with the "reason" text.
[[noreturn]] void RaiseInvalidPostData(const GStr& reason);
