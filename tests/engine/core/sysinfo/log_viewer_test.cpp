/*
 * Checks the log viewer: which part of a log file is shown for a size, a date range or a pattern,
 * and how a date is turned into a file position. The fixture writes a generated log with one
 * stamped entry a minute and keeps the same text in memory, so that expected output can be cut
 * from it by index. Window() runs the viewer on the file, while the search and the reading of
 * dates are also tested directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/sysinfo/find_log_timestamp.h"
#include "engine/core/sysinfo/log_window.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/generated_log.h"
#include "tests/fakes/scoped_time_zone.h"
#include "tests/fakes/temp_dir.h"

namespace {

// A date without a time reads as midnight, which makes entry i fall i minutes after the start of
// the first day.
int64_t DayStart(const char* date) {
  GDateTime day;
  day.Parse(date);
  return day.ToTime(false);
}

// Three days of lines, one a minute, from 2026-12-10 00:00.
class LogViewer : public ::testing::Test {
 protected:
  LogViewer() {
    // Binary mode keeps line ends as they are, so that offsets into content_ are also offsets into
    // the file. path_ is ready here because members are initialized before the constructor body
    // runs.
    FILE* file = fopen(path_.c_str(), "wb");
    for (int64_t i = 0; i < kLines; ++i) {
      const std::string line = GeneratedLogLine(i, DayStart("2026-12-10"), 60);
      fwrite(line.data(), 1, line.size(), file);
      content_ += line;
    }
    fclose(file);
  }

  std::string Window(const LogWindowOptions& options) {
    std::string text;
    FILE* file = fopen(path_.c_str(), "rb");
    // The viewer hands out its output in pieces, which are copied at once into the returned text.
    WriteLogWindow(file, options, [&text](std::string_view piece) { text.append(piece); });
    fclose(file);
    return text;
  }
  // The text of the lines from line `first` to just before line `end`.
  std::string Lines(int64_t first, int64_t end) {
    std::string text;
    for (int64_t i = first; i < end; ++i) text += GeneratedLogLine(i, DayStart("2026-12-10"), 60);
    return text;
  }
  // Line `index` without the line that follows it.
  std::string StampedLine(int64_t index) {
    // An entry may bring a second line without a stamp of its own; cutting after the first line
    // end drops it.
    const std::string lines = Lines(index, index + 1);
    return lines.substr(0, lines.find('\n') + 1);
  }
  // The position where line `index` begins.
  int64_t PositionOf(int64_t index) { return static_cast<int64_t>(Lines(0, index).size()); }

  // 4320 entries, 1440 a day: noon on the second day is entry 1440 + 720 = 2160.
  static constexpr int64_t kLines = 3 * 1440;
  TempDir dir_;
  // Built from dir_, so it must stay declared after it.
  std::string path_ = dir_ / "app.log";
  std::string content_;
};

TEST_F(LogViewer, KbytesWindowShowsTheLastKilobyteFromALineStart) {
  LogWindowOptions options;
  options.kbytes = 1;
  const std::string text = Window(options);
  const std::string header =
      "[showing 1k of " + std::to_string((content_.size() + 512) / 1024) + "k]\n\n";
  ASSERT_EQ(text.substr(0, header.size()), header);
  const std::string body = text.substr(header.size());
  // The last 1024 bytes rarely begin at a line start, so the broken first line is left out. The
  // body is therefore at most 1024 bytes long, and more than 900 because the lines are short.
  ASSERT_LE(body.size(), 1024u);
  EXPECT_GT(body.size(), 900u);
  const size_t at = content_.size() - body.size();
  EXPECT_EQ(content_.substr(at), body);
  EXPECT_EQ(content_[at - 1], '\n') << "the view begins at a line start";
}

// When nothing is cut off there is no "[showing" header either.
TEST_F(LogViewer, ALogSmallerThanTheWindowIsShownWhole) { EXPECT_EQ(Window(LogWindowOptions()), content_); }

// However wide the window is asked for, it is the whole log at most.
TEST_F(LogViewer, AWindowWiderThanTheLogIsTheWholeLog) {
  const struct {
    int64_t kbytes;
    const char* from;
    int64_t first;  // line index
    bool header;
  } cases[] = {
      {INT64_MAX, "", 0, false},
      {INT64_MAX / 1024 + 1, "", 0, false},
      {INT64_MAX, "2026-12-11 12:00:00", 2160, true},
      {INT64_MAX / 1024 + 1, "2026-12-11 12:00:00", 2160, true},
  };
  for (const auto& c : cases) {
    LogWindowOptions options;
    options.kbytes = c.kbytes;
    options.from = c.from;
    const std::string text = Window(options);
    // Skips the header where one is expected, so that only log text is compared.
    EXPECT_EQ(text.substr(c.header ? text.find("]\n\n") + 3 : 0), Lines(c.first, kLines)) << c.kbytes << c.from;
  }
}

TEST_F(LogViewer, DatesChooseTheLines) {
  struct Case {
    const char* from;
    const char* to;
    int64_t first;  // line index
    int64_t end;    // first line not shown
    bool header;
  };
  // The upper bound is exclusive: up to 12:10:00 the last entry shown is 2169, and up to 00:07:30
  // it is 7. The case without a "from" date has no header although its end is cut, because its
  // view begins at the start of the log.
  const Case cases[] = {
      {"2026-12-11 12:00:00", "", 2160, kLines, true},
      {"11.12.2026 12:00", "2026-12-11 12:10:00", 2160, 2170, true},
      {"2026-12-11", "2026-12-11", 1440, 2880, true},  // a date-only "to" includes its day
      {"", "2026-12-10 01:00:00", 0, 60, false},
      {"2026-12-10 00:05:00", "2026-12-10 00:07:30", 5, 8, true},  // between the stamps of two lines
  };
  for (const Case& c : cases) {
    LogWindowOptions options;
    options.from = c.from;
    options.to = c.to;
    const std::string text = Window(options);
    const size_t body = c.header ? text.find("]\n\n") + 3 : 0;
    if (c.header) {
      EXPECT_EQ(text.rfind("[showing ", 0), 0u) << c.from;
    }
    EXPECT_EQ(text.substr(body), Lines(c.first, c.end)) << c.from << " to " << c.to;
  }
}

TEST_F(LogViewer, AFromDateInTheFutureShowsNothingOfTheLog) {
  LogWindowOptions options;
  options.from = "2027-01-01";
  const std::string text = Window(options);
  EXPECT_EQ(text.rfind("[showing ", 0), 0u);
  // The header is still written, with nothing after it.
  EXPECT_EQ(text.substr(text.find("]\n\n") + 3), "");
}

TEST_F(LogViewer, FilterShowsTheMatchingLinesUnderItsHeader) {
  LogWindowOptions options;
  // Of the entries 10 to 19 just 11, 14 and 17 contain this text, and the $ keeps out 110 and the
  // like. Entry 14 has an unstamped line after it, which does not match by itself and is not
  // shown.
  options.match = "request line 1[0-9]$";
  EXPECT_EQ(Window(options), "[showing lines matching 'request line 1[0-9]$']\r\n\r\n" + Lines(11, 12) +
                                 StampedLine(14) + Lines(17, 18));
}

TEST_F(LogViewer, BadPatternShowsTheCompilersMessageAndNoLines) {
  LogWindowOptions options;
  options.match = "line (";
  // The error comes first and the usual filter header still follows, quoting the pattern as it was
  // typed.
  EXPECT_EQ(Window(options),
            "[Error in match argument: missing closing parenthesis]\n\n[showing lines matching 'line (']\r\n\r\n");
}

TEST_F(LogViewer, APatternThatRunsAwayGivesUpOnTheLineAndSaysSo) {
  {
    // Replaces the generated log. The inner block closes the stream, so the text is on disk before
    // Window() opens the file.
    std::ofstream file(path_, std::ios::trunc);
    file << std::string(40, 'a') << "b\n" << "aaa\n";
  }
  LogWindowOptions options;
  // The 40 letters can be split into groups in 2^39 ways, and the final b makes each of them fail,
  // so a backtracking matcher has to stop at a limit. The line "aaa" matches at once and is still
  // shown after it; the line given up on is counted at the end.
  options.match = "^(a+)+$";
  EXPECT_EQ(Window(options), "[showing lines matching '^(a+)+$']\r\n\r\naaa\n\n[1 lines not shown: the match gave up on them]\n");
}

TEST_F(LogViewer, SearchFindsTheFirstLineAtOrAfterTheMomentInEveryStampForm) {
  struct Case {
    const char* text;
    bool end_of_day;
    int64_t line;  // where the answer points
  };
  const Case cases[] = {
      {"2026-12-10 00:30:00", false, 30},   // request-log form at line 30
      {"2026-12-10 00:31:00", false, 31},   // trace form
      {"2026-12-10 00:32:00", false, 32},   // error-log form
      {"2026-12-10 00:31:30", false, 32},   // between two lines
      {"10.12.2026 05:00", false, 300},
      {"2026-12-11", true, 2880},            // the whole day is before the bound
      {"2026-12-12 23:59:00", false, kLines - 1},
  };
  FILE* file = fopen(path_.c_str(), "rb");
  const int64_t size = static_cast<int64_t>(content_.size());
  for (const Case& c : cases) {
    // The answer is the byte offset of the first entry not earlier than the moment: 00:31:30 falls
    // between entries 31 and 32 and gives 32. With end_of_day a plain date means the following
    // midnight, 2 * 1440 = 2880.
    EXPECT_EQ(FindLogTimestamp(file, c.text, 0, size, c.end_of_day), PositionOf(c.line)) << c.text;
  }
  EXPECT_EQ(FindLogTimestamp(file, "2027-01-01", 0, size, false), size) << "after every stamp: the end";
  // With nothing to search, the start of the range is returned.
  EXPECT_EQ(FindLogTimestamp(file, "2026-12-10", 100, 100, false), 100) << "an empty range";
  fclose(file);
}

TEST(LogViewerTarget, DatesAndTimesOfDayReadAsTheMomentsTheyMean) {
  ScopedTimeZone utc("UTC");
  // The clock stands at 15:00, so 14:30 has already passed today while 16:00 has not and is taken
  // from the day before. The end_of_day flag moves a plain date to the next midnight but leaves a
  // text with a time of day alone.
  FakeClock clock(2026, 12, 10, 15, 0, 0);
  ScopedClock use(clock);
  const struct {
    const char* text;
    bool end_of_day;
    const char* moment;  // the default text form; "" for no moment
  } cases[] = {
      {"2026-12-10 12:30:00", false, "2026-12-10 12:30:00"},
      {"2026-12-10", false, "2026-12-10"},
      {"2026-12-10", true, "2026-12-11 00:00:00"},  // the whole day lies before the bound
      {"14:30", false, "2026-12-10 14:30:00"},       // earlier today
      {"16:00", false, "2026-12-09 16:00:00"},       // not yet today: yesterday
      {"16:00", true, "2026-12-09 16:00:00"},
      {"no date", false, ""},
  };
  for (const auto& c : cases) {
    GDateTime target;
    // Reading must succeed exactly where a moment is expected; after a failure the target formats
    // as empty text.
    EXPECT_EQ(ReadLogTarget(c.text, c.end_of_day, target), *c.moment != '\0') << c.text;
    EXPECT_EQ(target.Format().str(), c.moment) << c.text;
  }
}

}  // namespace
