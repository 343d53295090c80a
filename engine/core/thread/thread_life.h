// Whether the OS thread of a per-thread object still runs, as any thread can
// tell: the thread itself marks the record dead when it ends (a thread-local
// guard), so a thread that has gone is never taken for one that runs, and a
// new thread given the same id by the kernel never inherits the record.
//
// The record is shared by the per-thread object and its thread, whichever
// goes first. It also keeps the thread's tracer alive when the object is
// deleted while its thread still runs (an engine reset): the tracer stays
// bound to the thread (trace calls on it may still come) and is let go when
// the thread ends or takes its next object.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class GTracer;

class ThreadLife {
 public:
  bool IsAlive() const { return alive_.load(); }

  // The object lets go of `tracer`: released now when the thread has ended,
  // else when the thread ends or takes a new record.
  void LeaveTracer(GTracer* tracer);

 private:
  friend class ThreadLifeWatch;

  // Marks the thread ended; lets go of a tracer left behind.
  void End();
  void ReleaseLeftTracer();

  std::atomic<bool> alive_{true};
  std::atomic<GTracer*> left_tracer_{nullptr};
};

// A number for the calling thread that no other thread of the process ever
// has (thread ids and std::thread::id values are reused once a thread ends).
uint64_t CallingThreadSerial();

// A new record for the calling thread, marked dead when the thread ends. The
// tracers left behind by the thread's earlier records are let go now: call it
// once the thread's new tracer is bound.
std::shared_ptr<ThreadLife> WatchCallingThread();
