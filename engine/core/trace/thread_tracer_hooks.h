// The foundation's trace calls (TraceHooks) answered by the calling thread's
// own GTracer.
//
// Each engine thread binds its tracer when it starts serving the engine and
// unbinds it (null) before letting it go. Scopes opened through the hooks
// (TraceScope) live in a per-thread stack beside the tracer's own stack, so
// they nest with GTraceModule scopes made directly on the stack.
#pragma once

#include "engine/core/trace/gtracer.h"

// Makes `tracer` the calling thread's tracer (null: none; the foundation's
// trace calls then do nothing on this thread).
void BindThreadTracer(GTracer* tracer);
// The calling thread's tracer, or null.
GTracer* ThreadTracer();

// Installs the hooks (at start-up, before other threads trace); null-safe
// counterpart: InstallTraceHooks(nullptr).
void InstallThreadTracerHooks();
