// What counting an event costs: Rates::GetEntry with a value (the key built,
// looked up and the entry's rate brought up to now), for a small and a large
// table, and a run timed on a profile.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/stats/gprofile.h"
#include "engine/core/stats/gprofile_timer.h"
#include "engine/core/stats/rates.h"

namespace {

void BM_RatesGetEntryAdd(benchmark::State& state) {
  Rates rates;
  const int keys = static_cast<int>(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < keys; ++i) names.push_back("host" + std::to_string(i));
  for (const std::string& name : names) rates.GetEntry("abuse/hostname", name.c_str(), 300, 1, true);
  size_t next = 0;
  for (auto _ : state) {
    refptr<RateEntry> entry = rates.GetEntry("abuse/hostname", names[next].c_str(), 300, 1, true);
    benchmark::DoNotOptimize(entry->GetRate());
    if (++next == names.size()) next = 0;
  }
}
BENCHMARK(BM_RatesGetEntryAdd)->Arg(1)->Arg(10000);

void BM_RateEntryAdd(benchmark::State& state) {
  refptr<RateEntry> entry = new RateEntry("post speed");
  for (auto _ : state) benchmark::DoNotOptimize(entry->Add(1500));
}
BENCHMARK(BM_RateEntryAdd);

void BM_ProfileTimerRun(benchmark::State& state) {
  GProfile profile;
  for (auto _ : state) {
    GProfileTimer timer(&profile, nullptr);
  }
  benchmark::DoNotOptimize(profile.GetRuns());
}
BENCHMARK(BM_ProfileTimerRun);

}  // namespace
