#include "service/log/service_log.h"

#include <sys/stat.h>

#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "engine/foundation/system/system_texts.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/scoped_time_zone.h"
#include "tests/fakes/temp_dir.h"

namespace {

class ServiceLogTest : public testing::Test {
 protected:
  ServiceLogTest() : clock_(2026, 12, 10, 19, 45, 10, 123456), use_clock_(&clock_), zone_("UTC") {}
  ~ServiceLogTest() override { platform::SetClock(nullptr); }

  std::string Read(const std::string& name) { return ReadFile(dir_ / name); }

  FakeClock clock_;
  struct UseClock {
    explicit UseClock(platform::Clock* clock) { platform::SetClock(clock); }
  } use_clock_;
  ScopedTimeZone zone_;
  TempDir dir_;
  ServiceLog log_;
};

TEST_F(ServiceLogTest, WritesEveryMessageUpToTheLogLevel) {
  struct Case {
    int32_t setting;
    std::vector<int32_t> written;
  } cases[] = {
      {0, {-1, 0}},  // the default: errors, start and exit lines, and what is always written
      {3, {-1, 0, 1, 2, 3}},
      {9, {-1, 0, 1, 2, 3, 4, 5, 6, 9}},
      {-1, {-1}},
  };
  for (const Case& c : cases) {
    ServiceLog log;
    log.SetFilePattern((dir_ / "levels.log").c_str());
    log.SetLevel(c.setting);
    std::string expected;
    for (int32_t level : {-1, 0, 1, 2, 3, 4, 5, 6, 9}) {
      EXPECT_EQ(log.IsEnabled(level), std::find(c.written.begin(), c.written.end(), level) != c.written.end());
      log.Write(level, GStr::Format("level %d", level));
    }
    for (int32_t level : c.written) expected += "[2026-12-10 19:45:10.123] level " + std::to_string(level) + "\n";
    log.Close();
    EXPECT_EQ(Read("levels.log"), expected) << "setting " << c.setting;
    std::remove((dir_ / "levels.log").c_str());
  }
}

TEST_F(ServiceLogTest, TheFileNameFollowsItsPatternWhenTheFileIsOpened) {
  log_.SetFilePattern((dir_ / "kestro_%Y-%m.log").c_str());
  log_.Write(0, "in December");
  clock_.AdvanceMs(31ull * 24 * 3600 * 1000);
  log_.Write(0, "still the open December file");
  log_.Close();
  log_.Write(0, "in January");
  EXPECT_EQ(Read("kestro_2026-12.log"),
            "[2026-12-10 19:45:10.123] in December\n[2027-01-10 19:45:10.123] still the open December file\n");
  EXPECT_EQ(Read("kestro_2027-01.log"), "[2027-01-10 19:45:10.123] in January\n");
  EXPECT_EQ(log_.CurrentFileName().str(), dir_ / "kestro_2027-01.log");
}

TEST_F(ServiceLogTest, EveryLineIsOnDiskAtOnceAndAppended) {
  dir_.Write("k.log", "earlier run\n");
  log_.SetFilePattern((dir_ / "k.log").c_str());
  log_.Write(0, "first");
  EXPECT_EQ(Read("k.log"), "earlier run\n[2026-12-10 19:45:10.123] first\n") << "flushed without a close";
}

TEST_F(ServiceLogTest, EchoesToTheConsoleWithOrWithoutAFile) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* console = open_memstream(&buffer, &size);
  log_.SetConsole(console);
  log_.SetLevel(2);
  log_.Write(2, "to the console");
  log_.Write(3, "above the level");
  fflush(console);
  EXPECT_EQ(std::string(buffer, size), "[2026-12-10 19:45:10.123] to the console\n");
  log_.SetConsole(nullptr);
  fclose(console);
  free(buffer);
}

TEST_F(ServiceLogTest, AFileThatCannotBeOpenedCostsTheMessageAndIsTriedAgain) {
  log_.SetFilePattern((dir_ / "later/k.log").c_str());
  log_.Write(0, "lost");
  ASSERT_EQ(mkdir((dir_ / "later").c_str(), 0755), 0);
  log_.Write(0, "kept");
  EXPECT_EQ(Read("later/k.log"), "[2026-12-10 19:45:10.123] kept\n");
}

TEST_F(ServiceLogTest, AFileThatCannotBeOpenedIsToldOncePerRunOfFailures) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* console = open_memstream(&buffer, &size);
  log_.SetConsole(console);
  const std::string name = dir_ / "later/k.log";
  log_.SetFilePattern(name.c_str());
  const std::string told = "Cannot open log file '" + name + "': " + GetErrorText(2).str() + "\n";
  const std::string line = "[2026-12-10 19:45:10.123] lost\n";
  log_.Write(0, "lost");
  log_.Write(0, "lost");
  fflush(console);
  EXPECT_EQ(std::string(buffer, size), line + told + line);

  // opened once, the next failure is told again
  ASSERT_EQ(mkdir((dir_ / "later").c_str(), 0755), 0);
  log_.Write(0, "kept");
  log_.Close();
  ASSERT_EQ(std::remove(name.c_str()), 0);
  ASSERT_EQ(rmdir((dir_ / "later").c_str()), 0);
  log_.Write(0, "lost");
  fflush(console);
  EXPECT_EQ(std::string(buffer, size), line + told + line + "[2026-12-10 19:45:10.123] kept\n" + line + told);
  log_.SetConsole(nullptr);
  fclose(console);
  free(buffer);
}

TEST_F(ServiceLogTest, AFileRemovedWhileClosedIsCreatedAgain) {
  log_.SetFilePattern((dir_ / "k.log").c_str());
  log_.Write(0, "one");
  log_.Close();
  std::remove((dir_ / "k.log").c_str());
  log_.Write(0, "two");
  EXPECT_EQ(Read("k.log"), "[2026-12-10 19:45:10.123] two\n");
}

TEST_F(ServiceLogTest, BackslashesOfAWindowsPatternAreSeparators) {
  ASSERT_EQ(mkdir((dir_ / "logs").c_str(), 0755), 0);
  log_.SetFilePattern((dir_.path() + "\\logs\\k.log").c_str());
  log_.Write(0, "here");
  EXPECT_EQ(Read("logs/k.log"), "[2026-12-10 19:45:10.123] here\n");
}

TEST_F(ServiceLogTest, CopyPutsTheCurrentFileIntoADirectoryUnderItsOwnName) {
  ASSERT_EQ(mkdir((dir_ / "copies").c_str(), 0755), 0);
  log_.SetFilePattern((dir_ / "k_%Y.log").c_str());
  log_.Write(0, "copied line");
  dir_.Write("copies/k_2026.log", "an older copy that is much longer than the log\n");
  for (const std::string& target : {dir_ / "copies", dir_ / "copies/", dir_.path() + "\\copies\\"}) {
    log_.CopyTo(target.c_str());
    EXPECT_EQ(Read("copies/k_2026.log"), "[2026-12-10 19:45:10.123] copied line\n") << target;
  }
  log_.Write(0, "after the copy");
  EXPECT_EQ(Read("k_2026.log"),
            "[2026-12-10 19:45:10.123] copied line\n[2026-12-10 19:45:10.123] after the copy\n")
      << "the log is closed by the copy and opened again";
}

TEST_F(ServiceLogTest, CopyOntoTheLogItselfLeavesItWhole) {
  log_.SetFilePattern((dir_ / "k.log").c_str());
  log_.Write(0, "kept");
  log_.CopyTo(dir_.path().c_str());
  EXPECT_EQ(Read("k.log"), "[2026-12-10 19:45:10.123] kept\n");
}

TEST_F(ServiceLogTest, CopyWithoutALogOrTargetDoesNothing) {
  log_.CopyTo(dir_.path().c_str());  // no pattern
  log_.SetFilePattern((dir_ / "never_written.log").c_str());
  log_.CopyTo((dir_ / "copies").c_str());
  log_.Write(0, "x");
  log_.CopyTo((dir_ / "missing_dir").c_str());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "copies"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing_dir"));
}

TEST_F(ServiceLogTest, ConcurrentWritersNeverInterleaveLines) {
  log_.SetFilePattern((dir_ / "k.log").c_str());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) log_.Write(0, GStr::Format("thread %d line %d", t, i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::istringstream lines(Read("k.log"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_EQ(line.rfind("[2026-12-10 19:45:10.123] thread ", 0), 0u) << line;
  }
  EXPECT_EQ(count, 800);
}

}  // namespace
