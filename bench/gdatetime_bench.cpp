// Date costs paid on every request: the time stamp of the request and error
// logs (SetNow + default text form), and reading dates back from text.
#include <benchmark/benchmark.h>

#include "engine/foundation/time/gdatetime.h"
#include "engine/foundation/time/http_date.h"

namespace {

void BM_NowAsLogStamp(benchmark::State& state) {
  for (auto _ : state) {
    GDateTime now;
    now.SetNow();
    benchmark::DoNotOptimize(now.Format(nullptr, 3));
  }
}
BENCHMARK(BM_NowAsLogStamp);

void BM_FormatPattern(benchmark::State& state) {
  GDateTime dt;
  dt.Parse("2026-12-10 14:30:15.25");
  for (auto _ : state) benchmark::DoNotOptimize(dt.Format("CCYYMMDD_hhmmss_fff"));
}
BENCHMARK(BM_FormatPattern);

void BM_ParseFreeForm(benchmark::State& state) {
  for (auto _ : state) {
    GDateTime dt;
    dt.Parse("10.12.2026 14:30:15.25");
    benchmark::DoNotOptimize(dt.GetSeconds());
  }
}
BENCHMARK(BM_ParseFreeForm);

void BM_ParsePattern(benchmark::State& state) {
  for (auto _ : state) {
    GDateTime dt;
    benchmark::DoNotOptimize(dt.ParsePattern("[10.12.2026 14:30:15", "[DD.MM.YYYY hh:mm:ss", false));
  }
}
BENCHMARK(BM_ParsePattern);

void BM_ParseHttpDate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"));
}
BENCHMARK(BM_ParseHttpDate);

}  // namespace
