// A section that knows many files, as the main loop's passes see it: the real
// collector of a directory (scan, queue, exclusive open, "null" delivery,
// response actions) over 0 to 100,000 known files that are
//   waiting   active, due only in a day (files held busy, retries far off),
//   settled   delivered and kept (inactive),
//   archived  "archiveattr" with the archive bit cleared (as "resetarchive" leaves them),
// next to a few files that change and are delivered again and again.
//
//   BM_DeliveredFile   CPU per delivered file: a change notification, then the
//                      pass that delivers the file
//   BM_IdlePass        CPU per pass with nothing due
//   BM_StartWithArchived  the start of a section over a directory of archived
//                      files: the first scan and the pass that settles them all
//
// Every cost should stay flat from 1,000 to 100,000 known files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/archive_attr.h"
#include "platform/events/event_loop.h"
#include "service/config/service_identity.h"
#include "service/log/service_log.h"
#include "service/sections/section_lists.h"
#include "service/sources/directory/directory_files.h"
#include "tests/fakes/fake_section_values.h"

namespace {

enum Kind { kWaiting, kSettled, kArchived };
constexpr int kStreamFiles = 16;
const char* const kKindNames[] = {"waiting", "settled", "archived"};

// A directory of `known` files older than the `kStreamFiles` files that
// change; removed when the process ends.
class Directory {
 public:
  Directory(int known, bool archived) {
    char pattern[] = "/tmp/kestro-bench-XXXXXX";
    path_ = mkdtemp(pattern);
    const platform::ArchiveAttr archive(kArchiveAttributeName, "");
    for (int i = 0; i < known; ++i) {
      const std::string file = Write(Known(i), 1700000000 + i / 100);
      if (archived) archive.Reset(file);
    }
    for (int i = 0; i < kStreamFiles; ++i) Write(Stream(i), 1800000000 + i);
  }
  ~Directory() { std::filesystem::remove_all(path_); }

  const std::string& path() const { return path_; }
  static std::string Known(int i) { return "known" + std::to_string(i) + ".dat"; }
  static std::string Stream(int i) { return "stream" + std::to_string(i) + ".dat"; }

 private:
  std::string Write(const std::string& name, time_t mtime) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file) << "data\n";
    timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
    return file;
  }

  std::string path_;
};

// Made once per size and kind: creating 100,000 files takes seconds.
Directory& DirectoryOf(int known, bool archived) {
  static std::map<std::pair<int, bool>, std::unique_ptr<Directory>> made;
  auto& directory = made[{known, archived}];
  if (!directory) directory = std::make_unique<Directory>(known, archived);
  return *directory;
}

// The section over such a directory, scanned, its known files in the state
// of `kind` and its stream files delivered once.
class KnownFiles {
 public:
  KnownFiles(int known, Kind kind) : directory_(DirectoryOf(known, kind == kArchived)) {
    TheServiceLog().SetLevel(kLogError);  // as configured by default; the log goes nowhere
    const FakeSectionValues values{{"directory", directory_.path().c_str()},
                                   {"url", "null"},
                                   {"initialdelay", 0u},
                                   {"disableevents", 1u},  // the benchmark tells of changes itself
                                   {"archiveattr", kind == kArchived ? 1u : 0u}};
    section_ = &load_section(lists_, values, "bench", "s");
    Collect();
    files_->Scan();
    if (kind == kWaiting) {
      for (int i = 0; i < known; ++i) files_->queue().files().Find(Directory::Known(i).c_str())->SetNextTry(time(nullptr) + 86400);
    } else if (kind == kSettled) {
      for (int i = 0; i < known; ++i) {
        GFileEntry* entry = files_->queue().files().Find(Directory::Known(i).c_str());
        entry->SetActive(false);
        entry->SetNextTry(0);
      }
    }
    while (section_->files().ProcessFiles()) {
    }
  }

  // A new collector for the section, as the start-up makes it.
  void Collect() {
    auto files = std::make_unique<GDirectoryFiles>(
        section_->config(), directory_.path() + "/.state", directory_.path() + "/.settled", events_, nullptr,
        [this](GFileEntry& entry, platform::ExclusiveFile file, const GActionScope& scope) {
          section_->Transfer(entry, std::move(file), scope);
        });
    files_ = files.get();
    section_->SetFiles(std::move(files));
  }

  GSection& section() { return *section_; }
  GDirectoryFiles& files() { return *files_; }

 private:
  Directory& directory_;
  platform::EventLoop events_;
  GSectionLists lists_;
  GSection* section_ = nullptr;
  GDirectoryFiles* files_ = nullptr;
};

void Label(benchmark::State& state) {
  state.SetLabel(std::to_string(state.range(0)) + " known " + kKindNames[state.range(1)]);
}

void BM_DeliveredFile(benchmark::State& state) {
  KnownFiles known(static_cast<int>(state.range(0)), static_cast<Kind>(state.range(1)));
  std::vector<GStr> stream;
  for (int i = 0; i < kStreamFiles; ++i) stream.emplace_back(Directory::Stream(i).c_str());
  size_t next = 0;
  int64_t delivered = 0;
  for (auto _ : state) {
    known.files().queue().FileSeen(stream[next++ % stream.size()], true);
    delivered += known.section().files().ProcessFiles() ? 1 : 0;
  }
  if (delivered != static_cast<int64_t>(state.iterations())) state.SkipWithError("a pass delivered nothing");
  state.SetItemsProcessed(delivered);
  Label(state);
}

void BM_IdlePass(benchmark::State& state) {
  KnownFiles known(static_cast<int>(state.range(0)), static_cast<Kind>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(known.section().files().ProcessFiles());
  Label(state);
}

void BM_StartWithArchived(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  KnownFiles known(count, kArchived);
  for (auto _ : state) {
    state.PauseTiming();  // the collector of the last round goes, with its 100,000 entries
    known.Collect();
    state.ResumeTiming();
    known.section().files().Scan();
    while (known.section().files().ProcessFiles()) {
    }
  }
  state.SetLabel(std::to_string(count) + " archived files");
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int kind : {kWaiting, kSettled, kArchived}) {
    for (int known : {0, 1000, 10000, 100000}) b->Args({known, kind});
  }
}

BENCHMARK(BM_DeliveredFile)->Apply(Sizes);
BENCHMARK(BM_IdlePass)->Apply(Sizes);
BENCHMARK(BM_StartWithArchived)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
