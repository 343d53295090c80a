// What a request's log line costs in the request-log buffer: the append of
// its start line and the rewrite of its completion field, as one request
// does, with the background thread's flush every 1000 requests.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/background/request_log_buffer.h"
#include "tests/fakes/logged_test_environment.h"

namespace {

class BenchEnvironment : public LoggedTestEnvironment {};

void BM_RequestLogAppendAndRewrite(benchmark::State& state) {
  BenchEnvironment environment;
  RequestLogBuffer buffer;
  const GStr line(
      "2026-12-10 19:45:10 127.0.0.1       -                /index.zml ------------------- GET 0.000\n");
  const GStr completion("200 OK         1234");
  int count = 0;
  for (auto _ : state) {
    buffer.BeginRequest();
    const int64_t position = buffer.WriteRequestLog(line, -1);
    benchmark::DoNotOptimize(buffer.WriteRequestLog(completion, position + 62));
    buffer.EndRequest(position);
    if (++count % 1000 == 0) buffer.FlushLogfiles();
  }
  buffer.CloseLogfiles();
}
BENCHMARK(BM_RequestLogAppendAndRewrite);

}  // namespace
