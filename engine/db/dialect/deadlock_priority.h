// The values "SET DEADLOCK_PRIORITY" accepts from the engine.
//
// The value comes from an expanded template attribute and becomes part of an
// SQL text, so only the forms Microsoft SQL Server defines pass: LOW, NORMAL
// or HIGH (any case), or a whole number from -10 to 10.
#pragma once

#include "engine/foundation/text/gstr.h"

bool IsValidDeadlockPriority(const GStr& priority);
