// The benchmarks' main: the heap tuned as every host of the engine tunes it,
// so that what is measured is what those programs do.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/machine/heap_tuning.h"

int main(int argc, char** argv) {
  std::string heap_failure;
  if (!platform::TuneHeap(heap_failure)) fprintf(stderr, "Cannot tune the heap: %s\n", heap_failure.c_str());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
