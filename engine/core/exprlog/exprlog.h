// Exprlog: the application's queue of timed expressions, written to the
// table "exprlog" when no request holds it any more.
//
// Requests take a hold (Hold) from their first timing on, hand their chain
// over (Add) when they complete and let go (Release); the release of the last
// holder writes the queue (Flush), so the entries of overlapping requests are
// written together once all of them have completed. The queue is guarded by
// a lock held only to append or detach; the writing runs without it.
//
// A write that fails drops the entries of that flush (no retry, the engine
// goes on), but says so in the error log with their number and the reason.
// Any thread may call every operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/core/exprlog/exprlog_node.h"

class GTracer;

class Exprlog {
 public:
  Exprlog();
  Exprlog(const Exprlog&) = delete;
  Exprlog& operator=(const Exprlog&) = delete;

  // Appends `chain` (may be null) at the tail, in its order.
  void Add(std::unique_ptr<ExprlogNode> chain);
  // Writes and frees every queued entry; `tracer` (may be null) gets the
  // scope and the count.
  void Flush(GTracer* tracer);

  void Hold();
  // Lets go of a hold; the last one flushes.
  void Release(GTracer* tracer);
  int32_t GetHolders() const { return holders_.load(); }

 private:
  std::atomic<int32_t> holders_{0};
  std::mutex lock_;
  ExprlogNode head_;
  ExprlogNode* tail_;
};
