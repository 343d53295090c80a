// Fuzz inputs are mostly malformed, and the engine logs what it makes of
// them: while a fuzz target runs, its error log is /dev/null, so that runs
// stay fast and their output readable.
#pragma once

#include "tests/fakes/test_application.h"

struct QuietErrorLog {
  TestApplication application{GStr("/dev"), GStr("null"), GStr("null")};
  ScopedApplication installed{application};
};

inline QuietErrorLog quiet_error_log;
