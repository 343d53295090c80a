// How loop scopes evaluate their start and repeat conditions (the loop tags'
// initcond and itercond attributes). The conditions are expressions, which
// this layer cannot parse: the expression driver above provides the
// evaluator and the application installs it at start-up.
//
// Until one is installed a loop with a condition does not run (the condition
// answers false): a condition is never skipped, so no loop runs unchecked.
#pragma once

#include "engine/foundation/text/gstr.h"

// Evaluates the condition `text` of the loop attribute `attribute`
// ("initcond" or "itercond") and answers its boolean value. An expression
// error is raised (GFatalExc*); a value that is no boolean is the tag's
// syntax error inside a tag, and false elsewhere.
using LoopConditionEvaluator = bool (*)(const GStr& text, const char* attribute);

// Installs `evaluator` for every thread (null: none).
void InstallLoopConditionEvaluator(LoopConditionEvaluator evaluator);
// The installed evaluator, or null.
LoopConditionEvaluator CurrentLoopConditionEvaluator();
