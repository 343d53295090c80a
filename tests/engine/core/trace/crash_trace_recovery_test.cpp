/*
 * Runs the recovery of trace files over a fresh directory and checks what lands in the error log
 * and which files remain. A trace that no process holds locked is copied between two marker lines
 * and then removed, while one locked by a forked child stays untouched. Files are given set change
 * times, since these appear in the copied headers and decide when finished traces are old enough
 * to delete. The application object has to be in place before the recovery runs, because it names
 * the error log.
 */
#include "engine/core/trace/crash_trace_recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/foundation/errors/glog.h"
#include "tests/fakes/scoped_time_zone.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/test_application.h"

namespace {

constexpr const char* kBegin = "\n=========== Previous Program Crash Detected ===========\n";
constexpr const char* kEnd = "============== End of crash recovery log ==============\n\n";

// Another process holding a trace the way a live tracer does: open and
// locked, until the guard goes.
class LockingChild {
 public:
  // Returns only after the child has reported over the ready pipe whether it got the lock, so a
  // test can start the recovery at once. If a pipe or the fork fails, locked() stays false and the
  // test stops at its assertion.
  explicit LockingChild(const std::string& path) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // The child has to drop its own copy of the write end; otherwise its read below would never
      // see the end of the pipe when the parent closes the other copy.
      close(release[1]);
      const int fd = open(path.c_str(), O_RDWR);
      const char locked = fd >= 0 && flock(fd, LOCK_EX) == 0;
      char ignored;
      if (write(ready[1], &locked, 1) == 1) (void)!read(release[0], &ignored, 1);  // until the parent lets go
      // Leaves without running the destructors and exit handlers inherited from the test process,
      // which would otherwise act a second time on its files and buffers.
      _exit(0);
    }
    // With the parent's copy closed, a child that dies early makes the read below return 0 instead
    // of blocking for good.
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char locked = 0;
    locked_ = read(ready[0], &locked, 1) == 1 && locked;
    close(ready[0]);
  }
  ~LockingChild() {
    // Closing comes before waiting: the end of the pipe wakes the child, which exits and so drops
    // the lock. The other way round both would wait for each other.
    close(release_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

class CrashTraceRecoveryTest : public ::testing::Test {
 protected:
  CrashTraceRecoveryTest() : app_(GStr(dir_.path().c_str()), GStr("errors.log")), use_app_(app_) {}
  // Runs before the members go, so the log is reset while its directory and application still
  // exist.
  ~CrashTraceRecoveryTest() override { GLog::Reset(); }

  // Writes a file last changed at `changed` (seconds since 1970).
  std::string WriteDated(const std::string& name, const std::string& text, time_t changed) {
    const std::string path = dir_.Write(name, text);
    // The first entry is the access time, the second the change time; both get the same value.
    const timespec times[2] = {{changed, 0}, {changed, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    return path;
  }
  static time_t DaysAgo(int days) { return time(nullptr) - days * 86400; }
  bool Exists(const std::string& name) const { return access((dir_ / name).c_str(), F_OK) == 0; }
  std::string ErrorLog() const { return ReadFile(dir_ / "errors.log"); }
  void Recover() { RecoverCrashTraces(GStr(dir_.path().c_str())); }

  // Has to stay first: the application is built from this directory's path.
  TempDir dir_;
  TestApplication app_;
  ScopedApplication use_app_;
};

TEST_F(CrashTraceRecoveryTest, ATraceLeftOpenIsCopiedIntoTheErrorLogAndRemoved) {
  // The copied headers show local time, so the zone is fixed to make the expected text the same on
  // every machine.
  ScopedTimeZone zone("UTC");
  const time_t changed = 1796931910;  // 2026-12-10 19:45:10 UTC
  WriteDated("tmp_1A_0.trc", "+A::Run\n +B::Step\n", changed);
  WriteDated("TMP_2B_1.TRC", "+Upper::Case\n", changed + 1);
  Recover();
  EXPECT_EQ(ErrorLog(), std::string(kBegin) +
                            "--- Tracefile TMP_2B_1.TRC dated 2026-12-10 19:45:11: ---\n+Upper::Case\n"
                            "--- Tracefile tmp_1A_0.trc dated 2026-12-10 19:45:10: ---\n+A::Run\n +B::Step\n" +
                            kEnd);
  EXPECT_FALSE(Exists("tmp_1A_0.trc"));
  EXPECT_FALSE(Exists("TMP_2B_1.TRC"));
}

TEST_F(CrashTraceRecoveryTest, ATraceLockedByALiveProcessIsLeftAlone) {
  dir_.Write("tmp_1A_0.trc", "+Live::Run\n");
  LockingChild holder(dir_ / "tmp_1A_0.trc");
  ASSERT_TRUE(holder.locked());
  Recover();
  EXPECT_EQ(ReadFile(dir_ / "tmp_1A_0.trc"), "+Live::Run\n");
  // Not even the opening marker is written when no trace can be taken over.
  EXPECT_FALSE(Exists("errors.log"));
}

TEST_F(CrashTraceRecoveryTest, ALargeTraceKeepsItsHeadAndItsTailFromALineStart) {
  // The first line is read in 255-character pieces: three of the 50 lines copied.
  std::string trace = std::string(600, 'a') + "\n";
  // Each line has 99 characters with its line break, so 2099 of them and the first 601 make
  // 208402, well over the size asserted below.
  for (int line = 1; line < 2100; ++line) trace += GStr::Format("line %05d %s\n", line, std::string(87, 'x').c_str()).str();
  ASSERT_GT(trace.size(), 200000u);
  dir_.Write("tmp_1A_0.trc", trace);
  Recover();

  size_t head_end = 0;
  // The 600 characters take pieces of 255, 255 and 90, which leaves 47 of the 50 for ordinary
  // lines: 48 whole lines in all.
  for (int line = 0; line < 48; ++line) head_end = trace.find('\n', head_end) + 1;
  // 100 kB is 102400 bytes, and that point falls within a line, so the copy starts after the next
  // line break.
  const size_t tail_start = trace.find('\n', trace.size() - 102400) + 1;
  const std::string log = ErrorLog();
  // The text searched for is 6 characters long, so this is the start of the copied trace right
  // after its header.
  const std::string copied = log.substr(log.find(": ---\n") + 6);
  EXPECT_EQ(copied, trace.substr(0, head_end) + "\n... large tracefile!! Skipping to last 100kB:\n" +
                        trace.substr(tail_start) + kEnd);
  EXPECT_FALSE(Exists("tmp_1A_0.trc"));
}

// Files on both sides of the limit, 8 and 6 days old, are mixed with names that match only in part
// and with things that are not plain files.
TEST_F(CrashTraceRecoveryTest, FinishedTracesAreDeletedAfterSevenDays) {
  WriteDated("tmp_1A_3.old", "x", DaysAgo(8));
  WriteDated("tmp_1A_4.err", "x", DaysAgo(8));
  WriteDated("tmp_1B_0.old", "x", DaysAgo(6));
  WriteDated("tmp_1B_1.err", "x", DaysAgo(6));
  WriteDated("x.old", "x", DaysAgo(8));
  WriteDated("other.trc", "x", DaysAgo(8));
  // The directory and the symbolic link carry names that would match; they must stay because of
  // what they are.
  ASSERT_EQ(mkdir((dir_ / "tmp_dir.trc").c_str(), 0700), 0);
  const std::string outside = dir_.Write("outside", "a file elsewhere");
  ASSERT_EQ(symlink(outside.c_str(), (dir_ / "tmp_link.trc").c_str()), 0);
  Recover();
  EXPECT_FALSE(Exists("tmp_1A_3.old"));
  EXPECT_FALSE(Exists("tmp_1A_4.err"));
  for (const char* kept : {"tmp_1B_0.old", "tmp_1B_1.err", "x.old", "other.trc", "tmp_dir.trc", "tmp_link.trc"}) {
    EXPECT_TRUE(Exists(kept)) << kept;
  }
  EXPECT_FALSE(Exists("errors.log"));
}

TEST_F(CrashTraceRecoveryTest, WithoutErrorLogNothingIsCopiedOrDeleted) {
  // An empty pattern means there is no error log. The trace then has to stay, since removing it
  // would lose the only copy.
  app_.error_pattern = GStr();
  dir_.Write("tmp_1A_0.trc", "+A::Run\n");
  Recover();
  EXPECT_TRUE(Exists("tmp_1A_0.trc"));
  RecoverCrashTraces(GStr());  // no log directory: nothing to do
}

}  // namespace
