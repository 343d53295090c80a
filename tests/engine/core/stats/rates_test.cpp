/*
 * Feeds values to rates at chosen moments of a fake clock and checks what the rates become.
 * GetEntry finds an entry by context, name and period, or makes it when the flag allows, and works
 * the value into its rate; a value of 0 merely reads the decayed rate. GetEntryWithin does the
 * same but makes no entry beyond a limit per context. GC then drops entries whose rate has sunk to
 * almost nothing, which frees places under that limit.
 */
#include "engine/core/stats/rates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/fakes/fake_clock.h"

namespace {

class RatesTest : public ::testing::Test {
 protected:
  FakeClock clock_{FakeClock::UtcMicros(2026, 12, 10, 19, 45, 10)};
  ScopedClock use_clock_{clock_};
  Rates rates_;
};

TEST_F(RatesTest, ARateDecaysExponentiallyOverItsPeriod) {
  // With t seconds gone and w = exp(-t / period), the expected rate is old * w + value * (1 - w) *
  // period / t. So 1, followed by 5 after 300 s at period 300, gives about 0.37 + 3.16 = 3.53. A
  // negative value falls outside this and sets the rate to 0.
  const struct {
    double first;
    uint64_t after_ms;
    double value;
    int period;
    double rate;
  } cases[] = {
      {1, 0, 0, 10, 1},
      {1, 10000, 0, 10, std::exp(-1)},
      {1, 20000, 0, 10, std::exp(-2)},
      {1, 10000, 1, 10, 1},
      {2, 5000, 0, 10, 2 * std::exp(-0.5)},
      {1, 300000, 5, 300, (1 - std::exp(-1)) * 5 + std::exp(-1)},
      {1, 1000, 1, 60, (1 - std::exp(-1.0 / 60)) * 60 + std::exp(-1.0 / 60)},
      {3, 1000, -1, 10, 0},
      {-4, 0, 0, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.value << " after " << c.after_ms << " ms");
    Rates rates;
    // The first value becomes the rate as it is, since there is no earlier moment to measure from.
    EXPECT_EQ(rates.GetEntry("test", "case", c.period, c.first, true)->GetRate(), c.first < 0 ? 0 : c.first);
    clock_.AdvanceMs(c.after_ms);
    EXPECT_NEAR(rates.GetEntry("test", "case", c.period, c.value, true)->GetRate(), c.rate, 1e-9);
  }
}

TEST_F(RatesTest, OneEventASecondSettlesAtSixtyAMinute) {
  // The rate starts at 1 and closes in on 60. After 600 s, ten periods, the gap of 59 has shrunk
  // by e^-10 to about 0.003, well within the tolerance.
  rates_.GetEntry("sys::load", "requests", 60, 1, true);
  double rate = 0;
  for (int second = 0; second < 600; ++second) {
    clock_.AdvanceMs(1000);
    rate = rates_.GetEntry("sys::load", "requests", 60, 1, true)->GetRate();
  }
  EXPECT_NEAR(rate, 60, 0.1);
}

TEST_F(RatesTest, EntriesAreKeptUnderContextNameAndPeriod) {
  refptr<RateEntry> entry = rates_.GetEntry("sys::load", "requests", 300, 2, true);
  EXPECT_EQ(entry->GetKey(), "sys::load::requests/300");
  EXPECT_EQ(entry->GetContext(), "sys::load");
  EXPECT_EQ(entry->GetName(), "requests");
  EXPECT_EQ(entry->GetPeriod(), 300);
  // The same object must come back, not an equal one; the period is part of the key, so 60 gives
  // another entry.
  EXPECT_EQ(rates_.GetEntry("sys::load", "requests", 300, 0, false).get(), entry.get());
  EXPECT_NE(rates_.GetEntry("sys::load", "requests", 60, 0, true).get(), entry.get());

  // Reading without the create flag makes nothing.
  EXPECT_EQ(rates_.GetEntry("abuse/login=eve", "errors", 300, 0, false), nullptr);
  EXPECT_EQ(rates_.GetCount(), 2);
}

TEST_F(RatesTest, AJumpOfTheTimeOfDayNeitherAgesNorRevivesARate) {
  rates_.GetEntry("abuse/hostname=h", "errors", 300, 5, true);
  // Only the time of day jumps, not the time that ages a rate. Otherwise the hour forward would be
  // twelve periods of decay, and the two hours back would make the rate grow.
  clock_.SetNowMicros(clock_.NowMicros() + 3600 * 1000000LL);
  EXPECT_NEAR(rates_.GetEntry("abuse/hostname=h", "errors", 300, 0, false)->GetRate(), 5, 1e-9);
  clock_.SetNowMicros(clock_.NowMicros() - 7200 * 1000000LL);
  EXPECT_NEAR(rates_.GetEntry("abuse/hostname=h", "errors", 300, 0, false)->GetRate(), 5, 1e-9);
}

TEST_F(RatesTest, CollectionRemovesRatesThatDecayedToNothing) {
  rates_.GetEntry("old", "a", 10, 1, true);
  clock_.AdvanceMs(130000);
  rates_.GetEntry("fresh", "b", 10, 1, true);
  rates_.GC();
  EXPECT_EQ(rates_.GetCount(), 2);  // e^-13 is still above 0.000001
  // e^-13 is about 0.0000023. The next 10 s bring the old rate to e^-14, about 0.0000008, which is
  // below the limit, while the fresh one stands at e^-1.
  clock_.AdvanceMs(10000);
  rates_.GC();
  EXPECT_EQ(rates_.GetCount(), 1);
  EXPECT_EQ(rates_.GetEntry("old", "a", 10, 0, false), nullptr);
  EXPECT_NE(rates_.GetEntry("fresh", "b", 10, 0, false), nullptr);
}

// A full context makes no new entry but feeds those it has; collection
// makes room again.
TEST_F(RatesTest, AContextLimitStopsNewEntriesUntilCollectionMakesRoom) {
  EXPECT_NE(rates_.GetEntryWithin("c", "a", 10, 1, 2), nullptr);
  EXPECT_NE(rates_.GetEntryWithin("c", "b", 10, 1, 2), nullptr);
  EXPECT_EQ(rates_.GetEntryWithin("c", "x", 10, 1, 2), nullptr);
  EXPECT_NE(rates_.GetEntryWithin("other", "x", 10, 1, 2), nullptr) << "each context counts its own";
  // The context is full, but "a" is already in it and is still fed: 1 + 1 at the same moment makes
  // 2.
  const refptr<RateEntry> fed = rates_.GetEntryWithin("c", "a", 10, 1, 2);
  ASSERT_NE(fed, nullptr);
  EXPECT_NEAR(fed->GetRate(), 2, 1e-6);
  EXPECT_EQ(rates_.GetContextCount("c"), 2);
  EXPECT_EQ(rates_.GetContextCount("none"), 0);
  // Fifteen periods take the 2 of "a" down to about 0.0000006, so it is collected, as is the entry
  // in "other". "b" is fed again first and stays.
  clock_.AdvanceMs(150000);
  rates_.GetEntry("c", "b", 10, 1, true);  // stays
  rates_.GC();
  EXPECT_EQ(rates_.GetContextCount("c"), 1);
  EXPECT_EQ(rates_.GetContextCount("other"), 0);
  EXPECT_NE(rates_.GetEntryWithin("c", "x", 10, 1, 2), nullptr);
  EXPECT_EQ(rates_.GetContextCount("c"), 2);
}

TEST_F(RatesTest, EntriesAreListedByContextInTheOrderOfTheSortLetters) {
  rates_.GetEntry("sys::exception", "S017", 300, 3, true);
  rates_.GetEntry("sys::exception", "D019", 300, 1, true);
  rates_.GetEntry("sys::exception", "W001", 60, 2, true);
  // So close to the 2 of W001 that the two count as equal. A000 therefore comes first under both
  // 'r' and 'R', as the order by key is not turned round.
  rates_.GetEntry("sys::exception", "A000", 60, 2.0000001, true);
  rates_.GetEntry("sys::load", "requests", 60, 9, true);
  EXPECT_EQ(rates_.GetContexts(), (std::vector<GStr>{"sys::exception", "sys::load"}));

  // A later letter orders only what the earlier ones leave equal. 'p' puts the longer period first
  // and 'P' the shorter, 'n' and 'N' sort names up and down, and unknown letters are passed over:
  // "x?pN" works like "pN".
  const struct {
    const char* sort;
    const char* names;
  } cases[] = {
      {"", "S017 A000 W001 D019 "},   // 'r': largest rate first; closer than 0.000001 count as equal, key order then
      {"r", "S017 A000 W001 D019 "},
      {"R", "D019 A000 W001 S017 "},
      {"n", "A000 D019 S017 W001 "},
      {"N", "W001 S017 D019 A000 "},
      {"pn", "D019 S017 A000 W001 "},
      {"Pn", "A000 W001 D019 S017 "},
      {"x?pN", "S017 D019 W001 A000 "},
      {"rrrrn", "S017 A000 W001 D019 "},  // the fifth letter is not read
  };
  for (const auto& c : cases) {
    std::string names;
    for (const refptr<RateEntry>& entry : rates_.GetEntries("sys::exception", c.sort)) names += entry->GetName().str() + " ";
    EXPECT_EQ(names, c.names) << "sort '" << c.sort << "'";
  }
}

}  // namespace
