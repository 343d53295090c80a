// What writing one finished minute into the statistics database costs: one
// "rrdtool update" on the background thread, once a minute.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/core/stats/rrd/rrd_database.h"

namespace {

// One minute per flush, each a minute after the one before.
class NextMinute : public FinishedBucketSource {
 public:
  explicit NextMinute(int64_t end) : end_(end) {}
  std::unique_ptr<StatsBucket> TakeFinishedBuckets() override {
    auto bucket = std::make_unique<StatsBucket>();
    bucket->end = end_;
    bucket->requests = 120;
    bucket->cache_hits = 30;
    bucket->parsed = 80;
    bucket->peak = 4;
    bucket->wall_ms = 2400;
    bucket->kernel_ms = 150;
    bucket->user_ms = 900;
    end_ += 60;
    return bucket;
  }

 private:
  int64_t end_;
};

void BM_FlushRRDOneMinute(benchmark::State& state) {
  char pattern[] = "/tmp/kestro-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  RrdTool tool;
  tool.program = "/usr/bin/rrdtool";
  tool.log_directory = GStr(dir.c_str());
  NextMinute minutes(1796931960);
  FlushRRD(tool, minutes);  // creates the database
  if (!std::filesystem::exists(dir + "/stats.rrd")) state.SkipWithError("rrdtool did not create the database");
  for (auto _ : state) FlushRRD(tool, minutes);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FlushRRDOneMinute)->Unit(benchmark::kMillisecond);

}  // namespace
