#include "engine/funcs/registry/call_statistics.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Written by one thread only, read by any: each store stands alone.
struct Counters {
  std::atomic<uint64_t> runs{0};
  std::atomic<int64_t> total{0};
  std::atomic<int64_t> fastest{0};
  std::atomic<int64_t> slowest{0};
};

std::atomic<uint64_t> next_id{1};

}  // namespace

struct CallStatistics::Shard {
  explicit Shard(size_t overloads, uint64_t start)
      : generation(start), counters(new Counters[overloads]), count(overloads) {}

  // By its thread: every count back to 0 for `restart`.
  void Restart(uint64_t restart) {
    for (size_t i = 0; i < count; ++i) {
      counters[i].runs.store(0, kRelaxed);
      counters[i].total.store(0, kRelaxed);
      counters[i].fastest.store(0, kRelaxed);
      counters[i].slowest.store(0, kRelaxed);
    }
    generation.store(restart, std::memory_order_release);
  }

  std::atomic<uint64_t> generation;  // the Reset the counts started after
  std::unique_ptr<Counters[]> counters;
  size_t count;
};

struct CallStatistics::Pool {
  explicit Pool(size_t overloads) : overloads(overloads) {}

  Shard* Take(uint64_t generation) {
    std::lock_guard<std::mutex> guard(lock);
    if (!free.empty()) {
      Shard* shard = free.back();
      free.pop_back();
      return shard;
    }
    shards.push_back(std::make_unique<Shard>(overloads, generation));
    return shards.back().get();
  }

  void Give(Shard* shard) {
    std::lock_guard<std::mutex> guard(lock);
    free.push_back(shard);
  }

  const size_t overloads;
  mutable std::mutex lock;
  std::vector<std::unique_ptr<Shard>> shards;
  std::vector<Shard*> free;  // held by no thread; their counts still count
};

namespace {

// The shard the calling thread holds, and of which registry. Trivially
// destructible, so that reading it costs no more than the thread pointer.
struct HeldShard {
  uint64_t owner = 0;
  CallStatistics::Shard* shard = nullptr;
};
thread_local HeldShard held;

// Gives the held shard back when the thread ends.
struct ShardReturn {
  std::shared_ptr<CallStatistics::Pool> pool;
  ~ShardReturn() {
    if (pool) pool->Give(held.shard);
  }
};
thread_local ShardReturn shard_return;

}  // namespace

CallStatistics::CallStatistics(size_t overloads)
    : id_(next_id.fetch_add(1, kRelaxed)), pool_(std::make_shared<Pool>(overloads)) {}

CallStatistics::~CallStatistics() = default;

CallStatistics::Shard& CallStatistics::TakeShard() {
  // A thread that called another registry before gives that one's back.
  if (shard_return.pool) shard_return.pool->Give(held.shard);
  shard_return.pool = pool_;
  held = HeldShard{id_, pool_->Take(generation_.load(kRelaxed))};
  return *held.shard;
}

void CallStatistics::AddRun(size_t index, int64_t ticks) {
  Shard& shard = held.owner == id_ ? *held.shard : TakeShard();
  const uint64_t generation = generation_.load(kRelaxed);
  if (shard.generation.load(kRelaxed) != generation) shard.Restart(generation);
  Counters& counters = shard.counters[index];
  const uint64_t runs = counters.runs.load(kRelaxed);
  counters.total.store(counters.total.load(kRelaxed) + ticks, kRelaxed);
  if (runs == 0 || ticks < counters.fastest.load(kRelaxed)) counters.fastest.store(ticks, kRelaxed);
  if (ticks > counters.slowest.load(kRelaxed)) counters.slowest.store(ticks, kRelaxed);
  counters.runs.store(runs + 1, kRelaxed);
}

std::vector<CallStatistics::Totals> CallStatistics::Merge() const {
  std::vector<Totals> merged(pool_->overloads);
  const uint64_t generation = generation_.load(kRelaxed);
  std::lock_guard<std::mutex> guard(pool_->lock);
  for (const std::unique_ptr<Shard>& shard : pool_->shards) {
    if (shard->generation.load(std::memory_order_acquire) != generation) continue;
    for (size_t i = 0; i < merged.size(); ++i) {
      const Counters& counters = shard->counters[i];
      const uint64_t runs = counters.runs.load(kRelaxed);
      if (runs == 0) continue;
      Totals& totals = merged[i];
      const int64_t fastest = counters.fastest.load(kRelaxed);
      totals.fastest = totals.runs == 0 ? fastest : std::min(totals.fastest, fastest);
      totals.slowest = std::max(totals.slowest, counters.slowest.load(kRelaxed));
      totals.total += counters.total.load(kRelaxed);
      totals.runs += runs;
    }
  }
  return merged;
}

void CallStatistics::Reset() { generation_.fetch_add(1, kRelaxed); }
