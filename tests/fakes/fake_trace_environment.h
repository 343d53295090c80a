// Where a tracer writes and with which options, set by the test.
#pragma once

#include "engine/core/trace/trace_environment.h"

class FakeTraceEnvironment : public TraceEnvironment {
 public:
  GStr GetLogDirectory() override { return log_directory; }
  int32_t GetTraceOptions() override { return options; }
  bool IsHalted() override { return halted; }

  GStr log_directory;
  int32_t options = 0;
  bool halted = false;
};
