// What entering the engine costs a thread: finding its per-thread object by
// the thread-local slot (every lookup inside a request) and by the thread map
// (the first lookup of each request, the slot being cleared after the last),
// with one thread in the map and with 64; and counting a request in the
// minute's statistics bucket, alone and from 8 threads at once.
#include <benchmark/benchmark.h>

#include <latch>
#include <thread>
#include <vector>

#include "engine/core/global/gglobal.h"

namespace {

// No trace files, no request layer.
class BenchGlobal : public GGlobal {
 public:
  GStr GetLogDirectory() override { return GStr(); }
  int32_t GetTraceOptions() override { return 0; }
};

BenchGlobal& SharedGlobal() {
  static BenchGlobal global;
  return global;
}

void BM_GetThreadBySlot(benchmark::State& state) {
  BenchGlobal global;
  global.GetThread(true);
  for (auto _ : state) benchmark::DoNotOptimize(global.GetThread(true));
}
BENCHMARK(BM_GetThreadBySlot);

void BM_GetThreadByMap(benchmark::State& state) {
  BenchGlobal global;
  // Other threads with objects of their own, alive while we measure.
  const int others = static_cast<int>(state.range(0)) - 1;
  std::latch attached(others), done(1);
  std::vector<std::thread> threads;
  for (int i = 0; i < others; ++i) {
    threads.emplace_back([&] {
      global.GetThread(true);
      attached.count_down();
      done.wait();
    });
  }
  attached.wait();
  global.GetThread(true);
  for (auto _ : state) {
    global.ClearThreadSlot();
    benchmark::DoNotOptimize(global.GetThread(false));
  }
  done.count_down();
  for (std::thread& thread : threads) thread.join();
}
BENCHMARK(BM_GetThreadByMap)->Arg(1)->Arg(64);

void BM_OpenBucketAddRequest(benchmark::State& state) {
  BenchGlobal& global = SharedGlobal();
  for (auto _ : state) {
    StatsBucket* bucket = global.OpenBucket();
    global.AddBucketRequest(false, true, 12.5, 0.5, 1.5);
    --bucket->open_requests;
  }
}
BENCHMARK(BM_OpenBucketAddRequest)->Threads(1)->Threads(8);

}  // namespace
