// A tracer (TraceHooks) that records what the foundation traces on any thread.
#pragma once

#include <vector>

#include "engine/foundation/hooks/trace_hooks.h"
#include "tests/fakes/scoped_install.h"

class FakeTracer : public TraceHooks {
 public:
  bool Active() override { return active; }
  void EnterScope(const char* name, const GStr& arguments) override;
  void LeaveScope() override { --depth; }
  void WriteLine(const GStr& line) override { lines.push_back(line); }
  GStr StackDump() override { return stack; }
  void SetFlushEachLine(bool on) override { flush_each_line = on; }

  bool active = true;
  GStr stack = GStr("  at Page::Run\n");
  bool flush_each_line = false;
  int depth = 0;
  std::vector<GStr> scopes;  // "name(arguments)"
  std::vector<GStr> lines;
};

using ScopedTracer = ScopedInstall<TraceHooks, InstallTraceHooks>;
