// TEMPORARY stand-ins for interfaces that other branches are landing
// (the service log, the system error texts, the content type view of the
// registry). Replaced by the real ones at merge; not to land on main.
#pragma once

#include <cstdint>

#include "engine/foundation/gstr.h"

void log_message(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
GStr GetErrorText(uint32_t code);
GStr ContentTypeForExtension(const GStr& extension);
