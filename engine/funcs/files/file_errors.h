// Raising the errors of the store and temporary-file functions.
#pragma once

#include "engine/foundation/text/gstr.h"

namespace files {

// R007 "Error opening file" naming `file`, with the text of `error` (errno).
[[noreturn]] void RaiseOpenFailure(const GStr& file, int error);

}  // namespace files
