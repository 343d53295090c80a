/*
 * Routes trace calls to one installed tracer, or to a silent one, so callers need no null check.
 * TraceLine and TraceScope ask the tracer first and skip the work when nothing would be written.
 */
#include "engine/foundation/hooks/trace_hooks.h"

#include <cstdarg>

namespace {

class NoTracer final : public TraceHooks {
 public:
  bool Active() override { return false; }
  void EnterScope(const char*, const GStr&) override {}
  void LeaveScope() override {}
  void WriteLine(const GStr&) override {}
  bool WritesLines() override { return false; }
  bool WritesScopeArguments() override { return false; }
  GStr StackDump() override { return GStr(); }
  void SetFlushEachLine(bool) override {}
};

NoTracer no_tracer;
TraceHooks* installed = &no_tracer;

}  // namespace

TraceHooks& Tracer() { return *installed; }

void InstallTraceHooks(TraceHooks* hooks) { installed = hooks ? hooks : &no_tracer; }

void TraceLine(const char* format, ...) {
  if (!Tracer().WritesLines()) return;
  va_list args;
  va_start(args, format);
  GStr line = GStr::FormatV(format, args);
  va_end(args);
  Tracer().WriteLine(line);
}

// The answer is kept in active_, so the destructor leaves exactly when a scope was entered, even
// if tracing is switched within the block.
TraceScope::TraceScope(const char* name) : active_(Tracer().Active()) {
  if (active_) Tracer().EnterScope(name, GStr());
}

TraceScope::~TraceScope() {
  if (active_) Tracer().LeaveScope();
}
