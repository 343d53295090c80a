// What taking and giving back the engine's locks costs, alone and with every
// benchmark thread after the same lock.
#include <benchmark/benchmark.h>

#include <mutex>

#include "engine/foundation/gcriticalsection.h"
#include "engine/foundation/gmutex.h"
#include "engine/foundation/grwlock.h"
#include "engine/foundation/gsemaphore.h"

namespace {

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
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GCriticalSection)->ThreadRange(1, 8);

void BM_GSemaphoreGLock(benchmark::State& state) {
  static GSemaphore semaphore(4, 4);
  for (auto _ : state) {
    GMutex::GLock lock(semaphore.Handle(), 30000);
    benchmark::DoNotOptimize(lock.IsLocked());
  }
}
BENCHMARK(BM_GSemaphoreGLock)->ThreadRange(1, 8);

void BM_GRWLockRead(benchmark::State& state) {
  static GRWLock lock;
  for (auto _ : state) {
    GRWLock::GReadLock read(lock, 30000);
    benchmark::DoNotOptimize(read.IsLocked());
  }
}
BENCHMARK(BM_GRWLockRead)->ThreadRange(1, 8);

void BM_GRWLockWrite(benchmark::State& state) {
  static GRWLock lock;
  for (auto _ : state) {
    GRWLock::GWriteLock write(lock, 30000);
    benchmark::DoNotOptimize(write.IsLocked());
  }
}
BENCHMARK(BM_GRWLockWrite)->ThreadRange(1, 8);

}  // namespace
