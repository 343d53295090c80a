// A tracer (TraceHooks) that records what the foundation traces on any thread.
// Threads may trace at once; the records are read once they are done.
#pragma once

#include <mutex>
#include <vector>

#include "engine/foundation/hooks/trace_hooks.h"
#include "tests/fakes/scoped_install.h"

class FakeTracer : public TraceHooks {
 public:
  bool Active() override { return active; }
  void EnterScope(const char* name, const GStr& arguments) override;
  void LeaveScope() override {
    std::lock_guard<std::mutex> hold(lock_);
    --depth;
  }
  void WriteLine(const GStr& line) override {
    std::lock_guard<std::mutex> hold(lock_);
    lines.push_back(line);
  }
  bool WritesLines() override { return active; }
  bool WritesScopeArguments() override { return active; }
  GStr StackDump() override { return stack; }
  void SetFlushEachLine(bool on) override { flush_each_line = on; }

  bool active = true;
  GStr stack = GStr("  at Page::Run\n");
  bool flush_each_line = false;
  int depth = 0;
  std::vector<GStr> scopes;  // "name(arguments)"
  std::vector<GStr> lines;

 private:
  std::mutex lock_;
};

using ScopedTracer = ScopedInstall<TraceHooks, InstallTraceHooks>;
