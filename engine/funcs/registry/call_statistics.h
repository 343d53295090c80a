// CallStatistics: the runs of every overload of a registry and their times,
// counted without a lock on the calling path.
//
// Each thread counts into a shard of its own (one set of counters per
// overload), which only that thread writes; a reader merges the shards.
// A thread that ends hands its shard back and the next new thread goes on
// counting into it, so the counts of ended threads stay and the number of
// shards never exceeds the threads that called at once. Reset starts every
// count afresh: a shard counted before it is left out of the merge until its
// thread starts it again, at its next run.
//
// Thread-safe: AddRun on any thread, Merge and Reset from any other.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CallStatistics {
 public:
  struct Totals {
    uint64_t runs = 0;
    int64_t total = 0;    // ticks of the clock that timed them
    int64_t fastest = 0;  // 0 without runs
    int64_t slowest = 0;
  };

  explicit CallStatistics(size_t overloads);
  ~CallStatistics();
  CallStatistics(const CallStatistics&) = delete;
  CallStatistics& operator=(const CallStatistics&) = delete;

  // One run of overload `index` that took `ticks`.
  void AddRun(size_t index, int64_t ticks);
  // Every overload's totals, by index.
  std::vector<Totals> Merge() const;
  void Reset();

  struct Shard;
  struct Pool;

 private:
  // The calling thread's shard, which it holds from now on.
  Shard& TakeShard();

  const uint64_t id_;  // unique in the process: tells a thread's shard of this registry from another's
  std::atomic<uint64_t> generation_{0};
  std::shared_ptr<Pool> pool_;  // shared with the threads holding a shard, which may end after it
};
