// StatsBucket: one minute of request statistics, the row the statistics
// database gets for that minute.
//
// The application object makes the bucket of the running minute on first
// use and, once the minute is over, moves it to its list of finished buckets.
// A request takes the bucket of its minute (raising its open requests) and
// lowers that count again when it moves on or ends; only then may it no
// longer touch the bucket. A finished bucket is handed out only once no
// request holds it, and neither are the buckets after it.
//
// The open-request count is atomic; every other field is changed under the
// application object's statistics lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

struct StatsBucket {
  StatsBucket() = default;
  // A chain goes bucket by bucket: a long one must not recurse.
  ~StatsBucket() {
    while (next) next = std::move(next->next);
  }
  StatsBucket(const StatsBucket&) = delete;
  StatsBucket& operator=(const StatsBucket&) = delete;

  int64_t end = 0;                      // engine clock when the minute ends
  std::atomic<int32_t> open_requests{0};
  int32_t requests = 0;                 // finished requests
  int32_t cache_hits = 0;               // finished requests answered 304
  int32_t parsed = 0;                   // finished requests that generated a page
  int32_t peak = 0;                     // highest count of active threads seen
  int64_t queue_clock = 0;              // monotonic ms of the last change of `queued`
  int32_t queued = 0;                   // requests waiting for admission now
  double queue_minutes = 0;             // waiting requests integrated over time
  double wall_ms = 0;
  double kernel_ms = 0;
  double user_ms = 0;
  std::unique_ptr<StatsBucket> next;    // the next finished minute
};
