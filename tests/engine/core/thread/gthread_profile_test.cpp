/*
 * Checks the table of times that a thread collects for named entries. AddProfileTime adds a start,
 * a name and a duration, GetProfileText formats the totals, and FlushProfile passes the finished
 * text to the trace and clears the collection. Leading dots in a name give its depth, which
 * decides the entry that counts as 100 percent.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/core/thread/thread_test_fixture.h"

namespace {

using GThreadProfileTest = ThreadTest;

constexpr int64_t kMs = 1000000;  // profile ticks are nanoseconds

std::string Rule(char c, int width) { return std::string(width, c) + std::string(42, c) + "\n"; }

TEST_F(GThreadProfileTest, TheTableListsEntriesInTheOrderTheyWereFirstMeasured) {
  auto thread = NewThread();
  thread->AddProfileTime(100, "page", 40 * kMs);
  thread->AddProfileTime(300, ".sql", 10 * kMs);
  thread->AddProfileTime(200, ".tag", 5 * kMs);
  // .tag adds up to 5 + 5 = 10 ms in 2 calls, or 5.0 ms per call, and 10 of the 40 ms of page are
  // 25 percent. It stays ahead of .sql, because its first start of 200 is before 300 although it
  // was added later.
  thread->AddProfileTime(999, ".tag", 5 * kMs);  // counted under its first start
  thread->AddProfileTime(400, ".tiny", kMs / 20);  // 0.05 ms: counted, not shown

  const std::string width5 = "     ";
  // The name column is 5 wide, the length of ".tiny", although that row is left out.
  EXPECT_EQ(thread->GetProfileText().str(),
            width5 + "        Total time     Count    Per count\n" + Rule('=', 5) +
                "page  100.0%       40.0ms      1        40.0ms\n"
                ".tag   25.0%       10.0ms      2         5.0ms\n"
                ".sql   25.0%       10.0ms      1        10.0ms\n" +
                Rule('-', 5) + "\n\n");
}

TEST_F(GThreadProfileTest, TheShallowestFirstEntryIsTheHundredPercent) {
  const struct {
    const char* name;
    int64_t start;
    // .mid and .other share the smallest depth, and .mid started first, so its 4 ms are the base:
    // 2 ms make 50 percent and 8 ms make 200. The earlier start of ..deep does not matter.
    int64_t ticks;
  } entries[] = {{"..deep", 10, 2 * kMs}, {".mid", 20, 4 * kMs}, {".other", 30, 8 * kMs}};
  auto thread = NewThread();
  for (const auto& e : entries) thread->AddProfileTime(e.start, e.name, e.ticks);
  const std::string text = thread->GetProfileText().str();
  EXPECT_NE(text.find("..deep  50.0%"), std::string::npos) << text;
  EXPECT_NE(text.find(".mid   100.0%"), std::string::npos) << text;
  EXPECT_NE(text.find(".other 200.0%"), std::string::npos) << text;
}

TEST_F(GThreadProfileTest, AnEmptyProfileGivesNoTextAndAddsNothingToTheTrace) {
  auto thread = NewThread(kTraceScopes);
  EXPECT_EQ(thread->GetProfileText().str(), "");
  {
    GTraceModule scope(thread->GetTracer(), "Request::Completed");
    thread->FlushProfile(thread->GetProfileText());
  }
  EXPECT_EQ(FinishedTrace(), "+Request::Completed\n-Request::Completed\n");
}

TEST_F(GThreadProfileTest, FlushingHandsTheTableToTheTraceAndStartsAnew) {
  auto thread = NewThread(kTraceScopes);
  thread->AddProfileTime(1, "page", 2 * kMs);
  thread->ProfileCounter = 5;
  // The text must be taken before the flush, which empties the entries it is made from.
  const GStr table = thread->GetProfileText();
  {
    GTraceModule scope(thread->GetTracer(), "Request::Completed");
    thread->FlushProfile(table);
  }
  // The flush happens inside the scope, yet the table appears after the scope's closing line.
  EXPECT_EQ(FinishedTrace(), "+Request::Completed\n-Request::Completed\n\n\nProfiling data for current request:\n\n" +
                                 table.str());
  EXPECT_EQ(thread->ProfileCounter, 0);
  EXPECT_EQ(thread->GetProfileText().str(), "");
}

}  // namespace
