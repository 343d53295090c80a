#include "engine/core/trace/thread_tracer_hooks.h"

#include <deque>

#include "engine/core/trace/gtrace_module.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "platform/base/thread_local_address.h"

namespace {

// The thread's tracer apart from its scopes: a thread-local with a
// destructor is checked for its set-up at each use, and the questions
// asked most (is there a tracer, does it write lines) need only the pointer.
thread_local GTracer* t_tracer = nullptr;
// The scopes opened through the hooks; a deque never moves its elements.
thread_local std::deque<GTraceModule> t_scopes;

class ThreadTracerHooks final : public TraceHooks {
 public:
  bool Active() override { return t_tracer != nullptr; }

  // A scope is pushed even without a tracer, so that every LeaveScope pops
  // the scope of its own EnterScope.
  void EnterScope(const char* name, const GStr& arguments) override {
    std::deque<GTraceModule>& scopes = platform::LookedUpOnce(t_scopes);
    GTracer* tracer = t_tracer;
    if (arguments.IsEmpty()) {
      scopes.emplace_back(tracer, name);
    } else {
      scopes.emplace_back(tracer, name, "%s", arguments.c_str());
    }
  }

  void LeaveScope() override {
    std::deque<GTraceModule>& scopes = platform::LookedUpOnce(t_scopes);
    if (!scopes.empty()) scopes.pop_back();
  }

  void WriteLine(const GStr& line) override {
    if (t_tracer) t_tracer->WriteLine(line);
  }

  bool WritesLines() override { return t_tracer && t_tracer->WritesLines(); }

  bool WritesScopeArguments() override { return t_tracer && t_tracer->WritesScopeArguments(); }

  GStr StackDump() override { return t_tracer ? t_tracer->GetStackDump() : GStr(); }

  void SetFlushEachLine(bool on) override {
    if (t_tracer) t_tracer->SetUnbuffered(on);
  }
};

ThreadTracerHooks hooks;

}  // namespace

void BindThreadTracer(GTracer* tracer) { t_tracer = tracer; }

GTracer* ThreadTracer() { return t_tracer; }

void InstallThreadTracerHooks() { InstallTraceHooks(&hooks); }
