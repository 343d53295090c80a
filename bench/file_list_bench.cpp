// The file list of a section under a burst of new files: every scan and every
// change notification looks a name up, and every new file is inserted in
// modification-time order.
#include <benchmark/benchmark.h>

#include "service/queue/file_entry.h"

namespace {

void BM_FileListBurst(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  std::vector<GStr> names;
  for (int i = 0; i < files; ++i) names.push_back(GStr::Format("incoming/file%06d.csv", i));
  for (auto _ : state) {
    GFileList list;
    for (int i = 0; i < files; ++i) {
      if (list.Find(names[i]) == nullptr) {
        GFileEntry entry(names[i]);
        entry.status.st_mtim = {1700000000 + i / 10, 0};
        list.Insert(std::move(entry));
      }
    }
    for (const GStr& name : names) benchmark::DoNotOptimize(list.Find(name));  // the rescan
  }
  state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_FileListBurst)->Arg(1000)->Arg(20000);

}  // namespace
