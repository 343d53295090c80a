// ValuesThread: what the values of the expression language ask of the
// engine thread that evaluates them: the request it serves (with its
// variables), its current script line and the page part it runs.
//
// The per-thread object implements it, and the application object installs
// the lookup of the calling thread's object at start-up. Until one is
// installed no thread has one: variable access then finds no request.
// Tests install a thread object of their own (tests/fakes).
//
// A thread object is used by its own thread; the lookup may be called from
// any thread and answers the calling thread's object.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/refptr.h"
#include "engine/values/host/page_part_view.h"
#include "engine/values/host/values_request.h"

class ValuesThread {
 public:
  // The request the thread serves, else the thread's request for work
  // outside requests (made on first need); null when there is no request.
  // Not counted: the thread keeps it until it serves another, which only
  // the thread itself can make it do, so its own callers may use it without
  // a reference of their own (every variable lookup asks for it).
  virtual ValuesRequest* GetRequest() = 0;

  // The current line of the script being run; -1 when unknown.
  virtual int32_t GetLine() = 0;
  virtual void SetLine(int32_t line) = 0;
  // Moves a known current line on by `lines` (an unknown line stays
  // unknown); the line before, for SetLine to restore it.
  virtual int32_t AddLine(int32_t lines) = 0;

  // The page part being run; null outside page parts.
  virtual PagePartView* GetPagePart() = 0;

 protected:
  ~ValuesThread() = default;
};

namespace values_thread_internal {
// The installed lookup of the calling thread's object (null: none).
inline std::atomic<ValuesThread* (*)()> provider{nullptr};
}  // namespace values_thread_internal

// The calling thread's object, or null when it has none. Inline: every
// lookup of a variable asks.
inline ValuesThread* CurrentValuesThread() {
  ValuesThread* (*const find)() = values_thread_internal::provider.load(std::memory_order_acquire);
  return find ? find() : nullptr;
}

// Installs the function that finds the calling thread's object (null: none
// for any thread). Call at start-up.
void InstallValuesThreadProvider(ValuesThread* (*provider)());
