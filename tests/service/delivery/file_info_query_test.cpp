#include "service/delivery/file_info_query.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_section_values.h"
#include "tests/fakes/scoped_time_zone.h"

namespace {

// 2026-07-04 14:05:09 in Berlin (summer time, UTC+2).
const time_t kMtime = FakeClock::UtcMicros(2026, 7, 4, 12, 5, 9) / 1000000;

struct QueryCase {
  const char* extra;
  const char* name;
  bool preservedirs;
  int retry;
  bool disablefileinfo;
  const char* query;
};

TEST(FileInfoQueryTest, Table) {
  ScopedTimeZone zone("Europe/Berlin");
  const QueryCase cases[] = {
      // A URL without its own query gets "?", one with a query "&".
      {"", "a.txt", false, 0, false, "?filename=a%2Etxt&mtime=2026-07-04+14:05:09&retry=0"},
      {"?key=1", "a.txt", false, 0, false, "?key=1&filename=a%2Etxt&mtime=2026-07-04+14:05:09&retry=0"},
      {"#part", "a", false, 0, false, "#part&filename=a&mtime=2026-07-04+14:05:09&retry=0"},
      // Blanks and ampersands (every byte but letters, digits and "_") are encoded.
      {"", "my file & more_1.csv", false, 0, false,
       "?filename=my%20file%20%26%20more_1%2Ecsv&mtime=2026-07-04+14:05:09&retry=0"},
      {"", "caf\xc3\xa9", false, 0, false, "?filename=caf%C3%A9&mtime=2026-07-04+14:05:09&retry=0"},
      // The third delivery carries the retry number 2.
      {"", "a", false, 2, false, "?filename=a&mtime=2026-07-04+14:05:09&retry=2"},
      // Subdirectories: the name alone, or with "preservedirs" the relative name joined by "\".
      {"", "sub/deeper/a", false, 0, false, "?filename=a&mtime=2026-07-04+14:05:09&retry=0"},
      {"", "sub/deeper/a", true, 0, false, "?filename=sub%5Cdeeper%5Ca&mtime=2026-07-04+14:05:09&retry=0"},
      // "disablefileinfo": the URL's own extra part alone.
      {"?key=1", "a.txt", false, 3, true, "?key=1"},
      {"", "a.txt", false, 3, true, ""},
  };
  for (const QueryCase& c : cases) {
    EXPECT_EQ(FileInfoQuery(c.extra, c.name, c.preservedirs, kMtime, c.retry, c.disablefileinfo), c.query)
        << c.extra << " " << c.name;
  }
}

TEST(FileInfoQueryTest, TheRequestPathFollowsTheUrlAndCountsEarlierTries) {
  ScopedTimeZone zone("UTC");
  GSectionConfig section("key", "s");
  section.Read(FakeSectionValues{{"directory", "/in"}, {"url", "http://h:8080/post/in.zml?a=b"}});
  GFileEntry entry("sub/x y.txt");
  entry.status.st_mtim.tv_sec = kMtime;
  entry.tries = 3;  // the try of this delivery counted
  EXPECT_EQ(RequestPath(section, entry), "/post/in.zml?a=b&filename=x%20y%2Etxt&mtime=2026-07-04+12:05:09&retry=2");
}

}  // namespace
