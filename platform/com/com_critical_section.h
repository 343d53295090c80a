// The process-wide, re-entrant COM critical section: every call into the
// MSXML classes runs inside it, so shared documents and templates never see
// two threads at once. The engine takes the same section around its own
// MSXML work.
#pragma once

#include <mutex>

std::recursive_mutex& ProcessComCriticalSection();
