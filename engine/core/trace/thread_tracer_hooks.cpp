#include "engine/core/trace/thread_tracer_hooks.h"

#include <deque>

#include "engine/core/trace/gtrace_module.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

struct ThreadTracing {
  GTracer* tracer = nullptr;
  // The scopes opened through the hooks; a deque never moves its elements.
  std::deque<GTraceModule> scopes;
};

thread_local ThreadTracing t_tracing;

class ThreadTracerHooks final : public TraceHooks {
 public:
  bool Active() override { return t_tracing.tracer != nullptr; }

  // A scope is pushed even without a tracer, so that every LeaveScope pops
  // the scope of its own EnterScope.
  void EnterScope(const char* name, const GStr& arguments) override {
    if (arguments.IsEmpty()) {
      t_tracing.scopes.emplace_back(t_tracing.tracer, name);
    } else {
      t_tracing.scopes.emplace_back(t_tracing.tracer, name, "%s", arguments.c_str());
    }
  }

  void LeaveScope() override {
    if (!t_tracing.scopes.empty()) t_tracing.scopes.pop_back();
  }

  void WriteLine(const GStr& line) override {
    if (t_tracing.tracer) t_tracing.tracer->WriteLine(line);
  }

  bool WritesLines() override { return t_tracing.tracer && t_tracing.tracer->WritesLines(); }

  bool WritesScopeArguments() override { return t_tracing.tracer && t_tracing.tracer->WritesScopeArguments(); }

  GStr StackDump() override { return t_tracing.tracer ? t_tracing.tracer->GetStackDump() : GStr(); }

  void SetFlushEachLine(bool on) override {
    if (t_tracing.tracer) t_tracing.tracer->SetUnbuffered(on);
  }
};

ThreadTracerHooks hooks;

}  // namespace

void BindThreadTracer(GTracer* tracer) { t_tracing.tracer = tracer; }

GTracer* ThreadTracer() { return t_tracing.tracer; }

void InstallThreadTracerHooks() { InstallTraceHooks(&hooks); }
