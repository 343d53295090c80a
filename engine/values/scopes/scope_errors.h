// The errors of variable scopes and of the scope stack, each raised as the
// engine exception the callers expect (GFuncExc for what a template did
// wrong, GFatalExc for the engine's own limits).
#pragma once

#include "engine/foundation/text/gstr.h"

// S041 "No such variable in scope" with "scope" and "var".
[[noreturn]] void RaiseNoSuchVariable(const GStr& scope, const char* var);
// S046 "Scope is read-only" with "scope".
[[noreturn]] void RaiseReadOnlyScope(const GStr& scope);
// S053 "Index out of range" with "idx", "array", "length" and "varref".
[[noreturn]] void RaiseIndexOutOfRange(int index, const GStr& array, int length, const GStr& varref);
// S004 with "errmsg" = "Unable to set property value".
[[noreturn]] void RaisePropertyRefused();
// S025, the illegal scope name, with "var".
[[noreturn]] void RaiseIllegalScope(const char* var);
// S026 "No scope found" with "var" and "scopename".
[[noreturn]] void RaiseNoScope(const char* var, const GStr& scope_name);
// S027 "No variable found" with "var".
[[noreturn]] void RaiseNoVariable(const char* var);
// W007 "Too many nested scopes" with the number "limit".
[[noreturn]] void RaiseTooManyScopes(int limit);
// W002 "Mutex timeout" through the application, "location" = "source:line".
[[noreturn]] void RaiseMutexTimeout(const char* source, int line);
