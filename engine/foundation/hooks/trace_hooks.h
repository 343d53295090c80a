// TraceHooks: the tracer of the calling thread, as the foundation sees it.
//
// The per-thread tracer (files of "Class::Method" scopes) comes with the
// thread object. Until one is installed every call is a no-op. The installed
// object answers for the calling thread: it must look the thread's own tracer
// up, and report Active() false for threads without one.
#pragma once

#include "engine/foundation/text/gstr.h"

class TraceHooks {
 public:
  virtual ~TraceHooks() = default;
  // True when the calling thread has a tracer.
  virtual bool Active() = 0;
  virtual void EnterScope(const char* name, const GStr& arguments) = 0;
  virtual void LeaveScope() = 0;
  virtual void WriteLine(const GStr& line) = 0;
  // True when WriteLine on the calling thread writes anywhere now: a line is
  // only worth building then.
  virtual bool WritesLines() = 0;
  // True when a scope's argument text may be written on the calling thread
  // now: only then is it worth building.
  virtual bool WritesScopeArguments() = 0;
  // The thread's current scope stack as text.
  virtual GStr StackDump() = 0;
  // Write every line through to the file at once (kept for crash analysis).
  virtual void SetFlushEachLine(bool on) = 0;
};

// The installed tracer; a no-op one when none is installed.
TraceHooks& Tracer();
// Installs the tracer (null: back to the no-op one). Call at start-up, before
// other threads trace.
void InstallTraceHooks(TraceHooks* hooks);

// Writes one printf-style line to the calling thread's tracer; the text is
// built only when the tracer writes lines.
void TraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A trace scope for the length of a block. The argument text is built only
// when the thread's tracer may write it.
class TraceScope {
 public:
  explicit TraceScope(const char* name);
  template <class MakeArguments>
  TraceScope(const char* name, MakeArguments make_arguments) : active_(Tracer().Active()) {
    if (active_) Tracer().EnterScope(name, Tracer().WritesScopeArguments() ? make_arguments() : GStr());
  }
  ~TraceScope();
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  bool active_;
};
