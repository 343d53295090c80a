// The session functions: the current session's id, creating, attaching,
// destroying and expiring sessions, and the facts, running requests and
// lists of the application's sessions.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kSessionFunctions[];
