// What a trace scope costs a traced method: without tracer, with the thread's
// tracer and tracing off (the scope stack is still kept for error reports),
// and with tracing on (entry and exit lines written, buffered, inside an
// outermost scope that stays open).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/gtracer.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

class BenchEnvironment : public TraceEnvironment {
 public:
  explicit BenchEnvironment(int32_t options) : options_(options) {
    std::string pattern = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kestro-bench-XXXXXX";
    directory_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~BenchEnvironment() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  GStr GetLogDirectory() override { return GStr(directory_.c_str()); }
  int32_t GetTraceOptions() override { return options_; }
  bool IsHalted() override { return false; }

 private:
  int32_t options_;
  std::string directory_;
};

// The thread's tracer with `options`, bound for the foundation's trace calls.
class BoundTracer {
 public:
  explicit BoundTracer(int32_t options) : environment_(options), tracer_(new GTracer(&environment_)) {
    InstallThreadTracerHooks();
    BindThreadTracer(tracer_);
  }
  ~BoundTracer() {
    BindThreadTracer(nullptr);
    InstallTraceHooks(nullptr);
    tracer_->Release();
  }
  GTracer* get() { return tracer_; }

 private:
  BenchEnvironment environment_;
  GTracer* tracer_;
};

void BM_TraceScopeWithoutTracer(benchmark::State& state) {
  for (auto _ : state) {
    TraceScope scope("Bench::Method");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TraceScopeWithoutTracer);

void BM_TraceScopeTracingOff(benchmark::State& state) {
  BoundTracer tracer(0);
  for (auto _ : state) {
    TraceScope scope("Bench::Method", [] { return GStr::Format("id=%d", 42); });
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TraceScopeTracingOff);

void BM_TraceModuleTracingOff(benchmark::State& state) {
  BoundTracer tracer(0);
  for (auto _ : state) {
    GTraceModule scope(tracer.get(), "Bench::Method", "id=%d", 42);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TraceModuleTracingOff);

// Entry and exit lines of a nested scope; `options` 0x0003 adds the arguments.
void TracingOn(benchmark::State& state, int32_t options) {
  constexpr int64_t kScopesPerFile = 65536;  // keeps the file a few megabytes
  BoundTracer tracer(options);
  std::optional<GTraceModule> outermost;
  int64_t written = 0;
  for (auto _ : state) {
    if (written++ % kScopesPerFile == 0) {
      state.PauseTiming();
      outermost.reset();
      outermost.emplace(tracer.get(), "Bench::Request");
      state.ResumeTiming();
    }
    TraceScope scope("Bench::Method", [] { return GStr::Format("id=%d", 42); });
    benchmark::ClobberMemory();
  }
  outermost.reset();
}

void BM_TraceScopeTracingOn(benchmark::State& state) { TracingOn(state, 0x0001); }
BENCHMARK(BM_TraceScopeTracingOn);

void BM_TraceScopeTracingOnWithArguments(benchmark::State& state) { TracingOn(state, 0x0003); }
BENCHMARK(BM_TraceScopeTracingOnWithArguments);

// An outermost scope: the file is opened, locked, written, renamed and closed.
void BM_OutermostTraceScope(benchmark::State& state) {
  BoundTracer tracer(0x0001);
  for (auto _ : state) {
    TraceScope scope("Bench::Request");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OutermostTraceScope);

}  // namespace
