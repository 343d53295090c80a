// What the directory and queue code uses from parts of the service that are
// built elsewhere: the service log and the content type registered for a file
// extension. Declared here, with the signatures their own headers will carry,
// until those headers exist; tests link the stand-ins of tests/fakes. The
// text of a system error code comes from system_texts.h.
#pragma once

#include <cstdint>

#include "engine/foundation/gstr.h"
#include "engine/foundation/system_texts.h"

// Writes a message when `level` is at most the configured log level.
void log_message(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The "Content Type" of HKEY_CLASSES_ROOT\.<extension>, or
// "application/octet-stream" when none is registered.
GStr ContentTypeForExtension(const GStr& extension);
