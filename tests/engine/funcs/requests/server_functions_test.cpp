// The application and the machine as pages see them: health, load, sleep,
// averaged rates, memory, disk space, content types and full paths.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <string>
#include <vector>

#include "tests/engine/funcs/request_stage.h"

namespace {

using RequestFunctions = RequestStage;

// Checks what pages learn about the application and the machine, and what they can ask of them.
// Fixed answers are table rows; the rest look past the expression's result at the host, the
// thread, the application or the file system. Tests that reach into the application call
// StartActions first, because it does not exist until then, and later requests of the same test
// share its state, such as the averaged rates.
TEST_F(RequestFunctions, MachineAndPathCases) {
  // Relative paths start from the directory of the second argument: "../x" from /a/b/c.zml goes up
  // from /a/b to /a/x. From /a/b.zml "../../x" would climb above the root, which raises S030, as
  // does a base without a leading slash. Backslashes count as slashes, and the root itself comes
  // back as an empty text.
  const RequestCase cases[] = {
      {"", "", {}, "lookup_content_type(\"a.tar.gz\")", "string application/gzip", nullptr, nullptr},
      {"", "", {}, "lookup_content_type(\"A.HTML\")", "string text/html", nullptr, nullptr},
      {"", "", {}, "lookup_content_type(\"noextension\")", "undef", nullptr, nullptr},
      {"", "", {}, "lookup_content_type(\"a.no-such-extension\")", "undef", nullptr, nullptr},
      {"", "", {}, "makefullpath(\"../x\", \"/a/b/c.zml\")", "string /a/x", nullptr, nullptr},
      {"", "", {}, "makefullpath(\"/x/./y/../z\", \"/a/b.zml\")", "string /x/z", nullptr, nullptr},
      {"", "", {}, "makefullpath(\"/\", \"/a/b.zml\")", "string ", nullptr, nullptr},
      {"", "", {}, "makefullpath(\"x\\\\y\", \"/a/b.zml\")", "string /a/x/y", nullptr, nullptr},
      {"", "", {}, "makefullpath(\"x\", \"a/b.zml\")", "!S030 relpath=x", nullptr, nullptr},
      {"", "", {}, "makefullpath(\"../../x\", \"/a/b.zml\")", "!S030 relpath=../../x", nullptr, nullptr},
      {"", "", {}, "disk_free(\"/no/such/directory\")", "undef", nullptr, nullptr},
      {"", "", {}, "server_is_running()", "bool true", nullptr, nullptr},
  };
  RunCases(cases);
}

TEST_F(RequestFunctions, ServerLoadIsThreeZerosOnAFreshEngine) {
  EXPECT_EQ(FlatOf(Get({"server_load()"}), 0), "[0.000000, 0.000000, 0.000000]");
}

TEST_F(RequestFunctions, RunningCheckMarksTheThreadRestartAware) {
  EcbTestHost host("GET", kPage);
  bool aware = false;
  // The flag is read in the hook after the expressions, while the request still has its thread.
  const Served served = Serve(host, {"server_is_running()"}, {}, [&](GHttpRequest& request) {
    aware = request.GetThread()->IsRestartAware();
  });
  EXPECT_EQ(FlatOf(served, 0), "true");
  EXPECT_TRUE(aware);
}

TEST_F(RequestFunctions, UnhealthyReportsReachTheHost) {
  EcbTestHost host("GET", kPage);
  Serve(host, {"server_set_unhealthy(\"disk full\")"});
  EXPECT_EQ(host.UnhealthyReports(), std::vector<std::string>{"disk full"});
}

TEST_F(RequestFunctions, SleepIsClampedAndGoesThroughTheApplication) {
  StartActions();
  std::vector<uint32_t> slept;
  // The sleeper replaces the real wait and records the milliseconds asked for, so the test does
  // not take a minute.
  global_->SetSleeper([&](uint32_t ms) { slept.push_back(ms); });
  const Served served = Get({"sleep(70000)", "sleep(-5)", "sleep(12.9)"});
  EXPECT_EQ(FlatOf(served, 0), "undef");
  // 70000 is cut to 60000, -5 is raised to 0, and 12.9 loses its fraction.
  EXPECT_EQ(slept, (std::vector<uint32_t>{60000, 0, 12}));
}

TEST_F(RequestFunctions, AveragedRatesDecayAndNeverFedKeysMakeNoEntry) {
  StartActions();
  // The clock stands still between these calls, so nothing decays: feeding 0 leaves the rate at 0,
  // and feeding 1 makes it exactly 1.
  const Served fed = Get({"avgrate(\"app\", \"hits\", 300)", "avgrate(\"app\", \"hits\", 300, 0)",
                          "avgrate(\"app\", \"hits\", 300, 1)"});
  EXPECT_EQ(Describe(fed, 0), "number/3 0.000");
  EXPECT_EQ(Describe(fed, 1), "number/3 0.000");
  EXPECT_EQ(Describe(fed, 2), "number/3 1.000");
  EXPECT_EQ(global_->GetRates().GetEntry("app", "never", 300, 0, false), nullptr);
  // A negative amount for a key that was never fed must not create an entry either; the lookup
  // after it still finds none.
  Get({"avgrate(\"app\", \"never\", 300, -1)"});
  EXPECT_EQ(global_->GetRates().GetEntry("app", "never", 300, 0, false), nullptr);

  clock_.AdvanceMs(300000);  // one period: e^-1 of the rate is left
  // The rate of 1 has become e^-1, about 0.368. Feeding -3 would take it below zero, but it stops
  // at 0.
  const Served decayed = Get({"avgrate(\"app\", \"hits\", 300)", "avgrate(\"app\", \"hits\", 300, -3)"});
  EXPECT_EQ(Describe(decayed, 0), "number/3 0.368");
  EXPECT_EQ(Describe(decayed, 1), "number/3 0.000");
}

TEST_F(RequestFunctions, MemoryAndDiskSpaceAreTheMachines) {
  // Free space is sampled before and after the request, and the answer must lie between the two
  // samples, give or take 64 MiB.
  struct statvfs before {};
  ASSERT_EQ(statvfs(dir_.path().c_str(), &before), 0);
  const Served served = Get({"disk_free(\"" + dir_.path() + "\")", "memory_used()"});
  struct statvfs after {};
  ASSERT_EQ(statvfs(dir_.path().c_str(), &after), 0);
  ASSERT_EQ(served.outcomes.size(), 2u);
  // For a directory it cannot examine disk_free gives undef, so the type is checked before the
  // number is read.
  ASSERT_EQ(served.outcomes[0].result->GetType(), ZEN_NUMBER) << FlatOf(served, 0);
  // Every free block, those kept for the administrator too; other programs
  // may write meanwhile.
  const double low = static_cast<double>(std::min(before.f_bfree, after.f_bfree)) * before.f_frsize;
  const double high = static_cast<double>(std::max(before.f_bfree, after.f_bfree)) * before.f_frsize;
  const double free = served.outcomes[0].result->GetNumber();
  EXPECT_GE(free, low - 64.0 * 1024 * 1024);
  EXPECT_LE(free, high + 64.0 * 1024 * 1024);
  // f_bfree counts the reserved blocks and f_bavail does not. If they were equal, the limits above
  // could not tell which of the two disk_free uses.
  EXPECT_GT(before.f_bfree, before.f_bavail) << "a volume without reserved blocks shows no difference";
  EXPECT_EQ(served.outcomes[1].result->GetPrecision(), 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The sanitizers' allocators keep their own books: the heap shows nothing.
  EXPECT_GT(served.outcomes[1].result->GetNumber(), 0);
#endif
}

}  // namespace
