#include "platform/text/process_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <thread>
#include <vector>

namespace {

TEST(ProcessLocale, TheNameIsReadOnlyWhileNoChangeRuns) {
  EXPECT_EQ(platform::SteadyProcessLocaleName(), "C");
  {
    platform::ProcessLocaleChange change;
    EXPECT_EQ(platform::SteadyProcessLocaleName(), std::nullopt) << "a reader never waits for a change";
  }
  EXPECT_EQ(platform::SteadyProcessLocaleName(), "C");
}

// What a PostgreSQL connect does to the locale, from several threads while
// others read its name: the thread sanitizer reports any use of a freed name.
TEST(ProcessLocale, ChangesAndReadsFromManyThreadsNeverMeet) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 3000; ++i) {
        platform::ProcessLocaleChange change;
        std::setlocale(LC_CTYPE, "C.UTF-8");
        std::setlocale(LC_CTYPE, "C");
      }
    });
    threads.emplace_back([] {
      for (int i = 0; i < 3000; ++i) {
        const std::optional<std::string> name = platform::SteadyProcessLocaleName();
        EXPECT_NE(name.value_or("C"), "");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(platform::SteadyProcessLocaleName(), "C");
}

}  // namespace
