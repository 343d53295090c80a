// The loops' start and repeat conditions evaluated as expressions: the
// evaluator the application installs for the loop scopes
// (InstallLoopConditionEvaluator, loop_conditions.h).
#pragma once

#include "engine/foundation/text/gstr.h"

// Parses `text` with a driver of the calling thread's pool. The driver's
// error is raised as GFatalExc*; a value that is no boolean raises the
// current tag's syntax error ("Expression error in <attribute>
// attribute..."), or answers false outside tags.
bool EvaluateLoopCondition(const GStr& text, const char* attribute);
