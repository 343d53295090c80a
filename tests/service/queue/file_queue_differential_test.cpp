// The file queue against the walk it replaced (walking_file_queue.h): the
// same scripted sequences of file events, clock steps and delivery results,
// run through both on two identical directories, give the same deliveries in
// the same order, the same log lines, the same completion signals and the
// same pass results and next-due times.
//
// Two differences are by design and kept out of the scripts:
// - An entry's place is its file's time when it was listed; the walk compared
//   a new file with the time of the last look at each entry (taken again
//   before a delivery). Rewrites here keep the file's time.
// - A "flush" makes the entries before the delivered one due as well; the
//   walk had passed them already, so its next-due time missed them (and the
//   service could sleep up to 600 s with files due). After a flush the
//   next-due times are not compared until the next pass.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/config/service_identity.h"
#include "service/queue/file_queue.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/temp_dir.h"
#include "tests/service/queue/walking_file_queue.h"

namespace {

enum class Outcome { kSettle, kRetry, kDelete, kFlush };

// A beeper that plays silently, so that completion tunes leave no log lines.
class SilentBeeper final : public platform::Beeper {
 public:
  bool Beep(int, int) override { return true; }
};

// One queue with its own directory and what happened to it.
class Side {
 public:
  explicit Side(const GSourceSettings& settings) : settings_(settings) { settings_.directory = GStr(dir_.path()); }
  virtual ~Side() = default;

  virtual GFileEvents& events() = 0;
  virtual bool Pass() = 0;
  virtual time_t NextDue() const = 0;

  const TempDir& dir() const { return dir_; }
  const platform::ArchiveAttr& archive() const { return archive_; }
  std::vector<std::string>& happened() { return happened_; }
  void SetOutcome(Outcome outcome) { outcome_ = outcome; }

 protected:
  virtual void ForEachEntry(const std::function<void(GFileEntry&)>& change) = 0;

  // The delivery: recorded, then settled as the pass's outcome says.
  void Delivered(GFileEntry& entry, platform::ExclusiveFile file) {
    file.Close();
    happened_.push_back("delivered " + entry.name.str() + " try " + std::to_string(++entry.tries));
    switch (outcome_) {
      case Outcome::kRetry:
        entry.SetNextTry(platform::Now() + 3);
        return;
      case Outcome::kDelete:
        unlink((dir_ / entry.name.str()).c_str());
        entry.SetRemoved(true);
        break;
      case Outcome::kFlush:
        ForEachEntry([](GFileEntry& e) {
          e.SetActive(true);
          e.SetNextTry(platform::Now());
        });
        break;
      case Outcome::kSettle:
        break;
    }
    entry.SetActive(false);
    entry.SetNextTry(0);
  }

  TempDir dir_;
  GSourceSettings settings_;
  platform::ArchiveAttr archive_{kArchiveAttributeName, ""};
  std::vector<std::string> happened_;
  Outcome outcome_ = Outcome::kSettle;
};

class IndexedSide final : public Side {
 public:
  explicit IndexedSide(const GSourceSettings& settings) : Side(settings) {
    queue_.SetCompletionSignal(&beeper_, [this] { happened_.push_back("completion"); });
  }
  GFileEvents& events() override { return queue_; }
  bool Pass() override { return queue_.ProcessFiles(); }
  time_t NextDue() const override { return queue_.next_due(); }

 private:
  void ForEachEntry(const std::function<void(GFileEntry&)>& change) override {
    for (GFileEntry& entry : queue_.files()) change(entry);
  }

  SilentBeeper beeper_;
  GFileQueue queue_{settings_, archive_,
                    [this](GFileEntry& entry, platform::ExclusiveFile file) { Delivered(entry, std::move(file)); }};
};

class WalkingSide final : public Side {
 public:
  using Side::Side;
  GFileEvents& events() override { return queue_; }
  bool Pass() override { return queue_.ProcessFiles(); }
  time_t NextDue() const override { return queue_.next_due(); }

 private:
  void ForEachEntry(const std::function<void(GFileEntry&)>& change) override {
    for (GFileEntry& entry : queue_.entries()) change(entry);
  }

  WalkingFileQueue queue_{settings_, archive_,
                          [this](GFileEntry& entry, platform::ExclusiveFile file) { Delivered(entry, std::move(file)); },
                          [this] { happened_.push_back("completion"); }};
};

struct Script {
  int seed;
  int log_level;  // 9 also compares the walk's level-6 listing
};

void PrintTo(const Script& script, std::ostream* out) {
  *out << "seed " << script.seed << ", log level " << script.log_level;
}

const char* const kNames[] = {"a.txt", "b.csv", "c", "d.dat", "e.txt", "f.log", ".hidden", "sub", "g.txt", "h.txt"};

// A file's time comes with its name (some names share one), whenever it is
// written: an entry's place never depends on which of the two lists'
// notions of a file's time applies (see the header).
time_t TimeOf(const std::string& name, time_t base) {
  const size_t index = static_cast<size_t>(std::find(std::begin(kNames), std::end(kNames), name) - std::begin(kNames));
  return base - static_cast<time_t>(index % 4) * 10;
}

class FileQueueDifferentialTest : public ::testing::TestWithParam<Script> {
 protected:
  static GSourceSettings SettingsOf(std::mt19937& random) {
    GSourceSettings settings;
    settings.name = "S";
    settings.initialdelay = static_cast<int>(random() % 3);
    settings.archiveattr = random() % 2 == 0;
    settings.filters = GFileFilters("", "log", "");
    settings.completionbeeps = 1;
    settings.completioneject = true;  // the signal reaches the test through the eject call
    return settings;
  }

  FileQueueDifferentialTest() : random_(static_cast<unsigned>(GetParam().seed)), settings_(SettingsOf(random_)) {}
  ~FileQueueDifferentialTest() override {
    for (auto& [key, fd] : held_) close(fd);
  }

  // Runs `step` on both sides, the indexed one first, and compares what each
  // logged and what happened to it.
  void OnBoth(const std::string& what, const std::function<void(Side&)>& step) {
    std::vector<std::string> logged[2];
    Side* sides[2] = {&indexed_, &walking_};
    for (int i = 0; i < 2; ++i) {
      ClearLoggedMessages();
      TheServiceLog().SetLevel(GetParam().log_level);
      step(*sides[i]);
      logged[i] = LoggedMessages();
    }
    ASSERT_EQ(logged[0], logged[1]) << what;
    ASSERT_EQ(indexed_.happened(), walking_.happened()) << what;
  }

  bool Exists(const Side& side, const std::string& name) const {
    struct stat st;
    return lstat((side.dir() / name).c_str(), &st) == 0;
  }

  // Writes the file with the time `mtime`. Every write of a script has a
  // length of its own (`contents` and a mark per write number), so that it
  // is a new version on both sides whatever the file system's time stamps:
  // a change time may not tell two writes apart.
  static void WriteFile(const Side& side, const std::string& name, const std::string& contents, time_t mtime,
                        int write) {
    const std::string path = side.dir().Write(name, contents + std::string(static_cast<size_t>(write), '+'));
    timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }

  void Step(int number) {
    const std::string name = kNames[random_() % std::size(kNames)];
    const std::string what = "step " + std::to_string(number) + " on " + name;
    switch (random_() % 12) {
      case 0:
      case 1: {  // a new file, told by a notification or left to a scan
        if (Exists(indexed_, name)) break;
        const time_t mtime = TimeOf(name, start_);
        const bool told = random_() % 3 != 0;
        const int write = ++writes_;
        OnBoth(what + ": created", [&](Side& side) {
          if (name == "sub") {
            mkdir((side.dir() / name).c_str(), 0755);
          } else {
            WriteFile(side, name, "data", mtime, write);
          }
          if (told) side.events().FileSeen(GStr(name.c_str()), true);
        });
        break;
      }
      case 2: {  // rewritten
        if (!Exists(indexed_, name) || name == "sub") break;
        const int write = ++writes_;
        OnBoth(what + ": rewritten", [&](Side& side) {
          WriteFile(side, name, "data, longer", TimeOf(name, start_), write);
          side.events().FileSeen(GStr(name.c_str()), true);
        });
        break;
      }
      case 3: {  // deleted, told or not
        if (!Exists(indexed_, name)) break;
        const bool told = random_() % 2 == 0;
        OnBoth(what + ": deleted", [&](Side& side) {
          std::filesystem::remove((side.dir() / name));
          if (told) side.events().FileRemoved(GStr(name.c_str()));
        });
        break;
      }
      case 4:  // a full scan, in one order on both sides
        OnBoth(what + ": scan", [&](Side& side) {
          for (const char* each : kNames) {
            if (Exists(side, each)) side.events().FileSeen(each, false);
          }
        });
        break;
      case 5: {  // another program opens or closes the file
        if (!Exists(indexed_, name) || name == "sub") break;
        for (Side* side : {static_cast<Side*>(&indexed_), static_cast<Side*>(&walking_)}) {
          const std::string path = side->dir() / name;
          auto held = held_.find(path);
          if (held != held_.end()) {
            close(held->second);
            held_.erase(held);
          } else {
            held_[path] = open(path.c_str(), O_RDONLY);
          }
        }
        break;
      }
      case 6:  // delivered once, as far as the archive attribute goes
        if (!Exists(indexed_, name) || name == "sub") break;
        OnBoth(what + ": archived", [&](Side& side) { side.archive().Reset(side.dir() / name); });
        break;
      case 7:
        clock_.SetNowMicros(clock_.NowMicros() - 1000000);  // the clock goes back
        break;
      case 8:
      case 9:
        clock_.AdvanceMs(1000 * (random_() % 3));
        break;
      default: {  // a pass, whose delivery (if any) answers with a random outcome
        const Outcome outcome = static_cast<Outcome>(random_() % 4);
        const size_t happened_before = indexed_.happened().size();
        bool results[2];
        int side_number = 0;
        OnBoth(what + ": pass", [&](Side& side) {
          side.SetOutcome(outcome);
          results[side_number++] = side.Pass();
        });
        ASSERT_EQ(results[0], results[1]) << what;
        flushed_ = outcome == Outcome::kFlush && indexed_.happened().size() > happened_before;
        break;
      }
    }
    if (!flushed_) {
      ASSERT_EQ(indexed_.NextDue(), walking_.NextDue()) << what;
    }
  }

  std::mt19937 random_;
  int writes_ = 0;
  FakeClock clock_{2026, 12, 12, 10, 0, 0};
  ScopedClock use_clock_{clock_};
  const time_t start_ = static_cast<time_t>(clock_.NowSeconds());
  GSourceSettings settings_;
  IndexedSide indexed_{settings_};
  WalkingSide walking_{settings_};
  std::map<std::string, int> held_;
  bool flushed_ = false;
};

TEST_P(FileQueueDifferentialTest, TheIndexesServeAsTheWalkDid) {
  for (int number = 0; number < 600; ++number) {
    ASSERT_NO_FATAL_FAILURE(Step(number));
  }
  // Whatever is still due goes out the same way.
  clock_.AdvanceMs(10000);
  for (int pass = 0; pass < 20; ++pass) {
    bool results[2];
    int side_number = 0;
    ASSERT_NO_FATAL_FAILURE(OnBoth("final pass", [&](Side& side) { results[side_number++] = side.Pass(); }));
    ASSERT_EQ(results[0], results[1]);
  }
  EXPECT_GT(indexed_.happened().size(), 10u) << "the script delivered files";
}

std::vector<Script> Scripts() {
  std::vector<Script> scripts;
  for (int seed = 1; seed <= 8; ++seed) {
    for (int level : {kLogTrace, kLogInfo}) scripts.push_back({seed, level});
  }
  return scripts;
}

INSTANTIATE_TEST_SUITE_P(Seeds, FileQueueDifferentialTest, ::testing::ValuesIn(Scripts()),
                         [](const auto& info) {
                           return "Seed" + std::to_string(info.param.seed) + "Level" +
                                  std::to_string(info.param.log_level);
                         });

}  // namespace
