// ScriptHeap: one Duktape heap, with a cap on its memory, a question asked
// while scripts run ("stop now?"), and recovery from Duktape's fatal errors.
//
// Invariants:
// - Every block the heap holds is on the heap's own list, and the blocks
//   together never exceed the cap: an allocation past it fails, which
//   Duktape turns into an error inside the script.
// - Duktape's fatal handler never ends the process: it jumps back out of
//   the Guarded call it happened in, the heap counts as broken from then on,
//   and its blocks are freed without calling Duktape again.
// - Once the stop probe has said "stop" during a Guarded call, the heap
//   keeps saying so until that call returns, so no script catch clause
//   can swallow the stop.
//
// A heap belongs to one thread at a time.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <functional>
#include <string>

#include "duktape.h"

class ScriptHeap {
 public:
  static constexpr size_t kDefaultMemoryCap = size_t{64} << 20;
  // Asked now and then while a script runs: true stops it.
  using StopProbe = std::function<bool()>;
  using Work = void (*)(duk_context* context, void* argument);

  // A fresh heap; IsUsable is false when Duktape could not make one.
  explicit ScriptHeap(size_t memory_cap = kDefaultMemoryCap);
  ~ScriptHeap();
  ScriptHeap(const ScriptHeap&) = delete;
  ScriptHeap& operator=(const ScriptHeap&) = delete;

  bool IsUsable() const { return context_ != nullptr && !broken_; }
  // Runs `work` on the heap's context. False when Duktape failed fatally
  // inside: the heap is broken and FatalMessage says why. C++ objects that
  // `work` had made are not destroyed then, so `work` keeps none across a
  // Duktape call that could fail fatally.
  bool Guarded(Work work, void* argument);
  const std::string& FatalMessage() const { return fatal_message_; }

  void SetStopProbe(StopProbe probe) { stop_probe_ = std::move(probe); }
  // Whether the probe said "stop" during the last Guarded call.
  bool WasStopped() const { return stopped_; }
  size_t BytesInUse() const { return used_; }

  // Duktape's hooks (the C callbacks reach the heap through their user data).
  bool ShouldStop();
  void* Allocate(size_t size);
  void* Reallocate(void* block, size_t size);
  void Free(void* block);
  [[noreturn]] void Fatal(const char* message);

 private:
  struct Block;
  void Link(Block* block);
  void Unlink(Block* block);
  void DropAllBlocks();

  const size_t cap_;
  size_t used_ = 0;
  Block* blocks_ = nullptr;
  duk_context* context_ = nullptr;
  bool broken_ = false;
  bool stopped_ = false;
  bool jump_armed_ = false;
  std::jmp_buf fatal_jump_;
  std::string fatal_message_;
  StopProbe stop_probe_;
};
