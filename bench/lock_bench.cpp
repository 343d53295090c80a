// What taking and giving back the engine's locks costs, alone and with every
// benchmark thread after the same lock.
#include <benchmark/benchmark.h>

#include <mutex>

#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/foundation/sync/grwlock.h"
#include "engine/foundation/sync/gsemaphore.h"

namespace {

// Each iteration builds a scoped guard whose destructor gives the lock back before the next round,
// so one pass times a full take and release. Static locks are shared by the threads of a run,
// which ThreadRange(1, 8) sets to 1, 2, 4 and 8.
void BM_GMutexGLock(benchmark::State& state) {
  static GMutex mutex;
  for (auto _ : state) {
    GMutex::GLock lock(mutex.Handle(), 30000);
    benchmark::DoNotOptimize(lock.IsLocked());
  }
}
BENCHMARK(BM_GMutexGLock)->ThreadRange(1, 8);

void BM_GMutexGLockReentered(benchmark::State& state) {
  GMutex mutex;
  // Held across the whole loop, so each inner guard re-enters a mutex its own thread already owns.
  GMutex::GLock outer(mutex.Handle(), 0);
  for (auto _ : state) {
    GMutex::GLock lock(mutex.Handle(), 30000);
    benchmark::DoNotOptimize(lock.IsLocked());
  }
}
BENCHMARK(BM_GMutexGLockReentered);

void BM_GCriticalSection(benchmark::State& state) {
  static GCriticalSection section;
  for (auto _ : state) {
    std::lock_guard<GCriticalSection> guard(section);
    // The guard has no result to pass to DoNotOptimize, so this barrier stands in.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GCriticalSection)->ThreadRange(1, 8);

void BM_GSemaphoreGLock(benchmark::State& state) {
  static GSemaphore semaphore(4, 4);
  for (auto _ : state) {
    // The guard works on a handle, so it takes a semaphore's as well as a mutex's.
    GMutex::GLock lock(semaphore.Handle(), 30000);
    benchmark::DoNotOptimize(lock.IsLocked());
  }
}
BENCHMARK(BM_GSemaphoreGLock)->ThreadRange(1, 8);

// Each side on a lock of its own.
template <typename Guard>
void BM_GRWLock(benchmark::State& state) {
  // A template's static exists once per instantiation, so readers and writers never meet here.
  static GRWLock lock;
  for (auto _ : state) {
    Guard guard(lock, 30000);
    benchmark::DoNotOptimize(guard.IsLocked());
  }
}
BENCHMARK_TEMPLATE(BM_GRWLock, GRWLock::GReadLock)->ThreadRange(1, 8);
BENCHMARK_TEMPLATE(BM_GRWLock, GRWLock::GWriteLock)->ThreadRange(1, 8);

}  // namespace
