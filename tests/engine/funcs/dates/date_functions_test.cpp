// Dates as templates read, convert, build, format and parse them, on a fixed
// clock (2026-12-10 19:45:10.123456 UTC) and under time zones each table
// sets, never the machine's.
#include <gtest/gtest.h>

#include "engine/funcs/library/function_library.h"
#include "tests/engine/funcs/function_cases.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/german_locale.h"
#include "tests/fakes/scoped_time_zone.h"

namespace {

// The fixed clock and a zone for one table.
class DateStage {
 public:
  explicit DateStage(const char* zone) : zone_(zone) {}

 private:
  ScopedTimeZone zone_;
  FakeClock clock_{2026, 12, 10, 19, 45, 10, 123456};
  ScopedClock use_{clock_};
};

#define SUMMER "(datetime)\"2024-07-01 12:00:00\""
#define LONG_DATE "%#c"
#define LONG_DATES_4 LONG_DATE LONG_DATE LONG_DATE LONG_DATE
// 17 long dates of 31 characters: 527, more than the output can hold.
#define TOO_LONG LONG_DATES_4 LONG_DATES_4 LONG_DATES_4 LONG_DATES_4 LONG_DATE

// Berlin: CET (+1) in winter, CEST (+2) from the last Sunday of March to the
// last Sunday of October.
constexpr FunctionCase kBerlinCases[] = {
    // The current time: precision 0 without argument, clamped to 0..6.
    {"", "curdate()", "datetime/0 2026-12-10 20:45:10"},
    {"", "curdate(3)", "datetime/3 2026-12-10 20:45:10.123"},
    {"", "curdate(9)", "datetime/6 2026-12-10 20:45:10.123000"},
    {"", "curdate(-2)", "datetime/0 2026-12-10 20:45:10"},
    {"", "curdate_utc(1.9)", "datetime/1 2026-12-10 19:45:10.1"},
    // Local time and UTC with the rules of the instant, not of today; a cast
    // value's precision (-1, shown as 0) is kept.
    {"", "localtime2utc(" SUMMER ")", "datetime/-1 2024-07-01 10:00:00"},
    {"", "utc2localtime(" SUMMER ")", "datetime/-1 2024-07-01 14:00:00"},
    {"", "localtime2utc((datetime)\"2024-01-01 00:30:00\")", "datetime/-1 2023-12-31 23:30:00"},
    // 02:30 on 31 March does not exist: read with the winter offset.
    {"", "localtime2utc((datetime)\"2024-03-31 02:30:00\")", "datetime/-1 2024-03-31 01:30:00"},
    // 02:30 on 27 October occurs twice: the later, in winter time.
    {"", "localtime2utc((datetime)\"2024-10-27 02:30:00\")", "datetime/-1 2024-10-27 01:30:00"},
    {"", "utc2localtime((datetime)\"2024-10-27 00:30:00\")", "datetime/-1 2024-10-27 02:30:00"},
    {"", "utc2localtime((datetime)\"2024-10-27 01:30:00\")", "datetime/-1 2024-10-27 02:30:00"},
    // The fraction rounds to the value's precision and may carry a second.
    {"", "localtime2utc(datetime_from_parts(2024, 1, 1, 0, 0, 59, 999960))",
     "datetime/6 2023-12-31 23:01:00.000000"},
    {"", "utc2localtime(curdate_utc(2))", "datetime/2 2026-12-10 20:45:10.12"},
    // Empty, and a time without date, come back unchanged.
    {"", "localtime2utc(date_from_parts(2015, 2, 29))", "datetime/0 "},
    {"", "localtime2utc(parsetime(\"10:30\"))", "datetime/0 10:30:00"},
    {"", "utc2localtime(parsetime(\"23:30\"))", "datetime/0 23:30:00"},
    // Unix times: 64-bit, with the offset of that instant.
    {"", "datetime2unixtime(" SUMMER ")", "number/0 1719828000"},
    {"", "datetime2unixtime(" SUMMER ", true)", "number/0 1719835200"},
    {"", "datetime2unixtime(date_from_parts(2024, 7, 1))", "number/0 1719784800"},
    {"", "unixtime2datetime(1719828000)", "datetime/0 2024-07-01 12:00:00"},
    {"", "unixtime2datetime(1719828000.9, true)", "datetime/0 2024-07-01 10:00:00"},
    {"", "datetime2unixtime((datetime)\"2050-01-01 12:00:00\", true)", "number/0 2524651200"},
    {"", "unixtime2datetime(2524651200, true)", "datetime/0 2050-01-01 12:00:00"},
    {"", "datetime2unixtime((datetime)\"2099-12-31 23:59:59\", true)", "number/0 4102444799"},
    {"", "unixtime2datetime(0)", "datetime/0 "},
    {"", "unixtime2datetime(-1, true)", "datetime/0 "},
    {"", "unixtime2datetime(-86400, true)", "datetime/0 1969-12-31 00:00:00"},
    {"", "unixtime2datetime(100000000000000000)", "datetime/0 "},
    {"", "datetime2unixtime(date_from_parts(2015, 2, 29))", "number/0 -1"},
    {"", "datetime2unixtime(parsetime(\"10:30\"))", "number/0 -1"},
    // HTTP dates: local time in GMT, a date alone is its midnight.
    {"", "http_date_format(date_from_parts(2024, 7, 1))", "string Sun, 30 Jun 2024 22:00:00 GMT"},
    {"", "http_date_format((datetime)\"2024-12-24 18:05:09\")", "string Tue, 24 Dec 2024 17:05:09 GMT"},
    {"", "http_date_format(date_from_parts(1970, 1, 1))", "!W001 expr=t > 0"},
    {"", "http_date_format(parsetime(\"10:00\"))", "!W001 expr=t > 0"},
    {"", "http_date_format(date_from_parts(2015, 2, 29))", "undef"},
    // strftime: the wall clock, in either argument order, the "#" flag.
    {"", "strftime(date_from_parts(2024, 7, 1), \"%A %#d %B\")", "string Monday 1 July"},
    {"", "strftime(\"%d.%m.%Y %H:%M:%S %j %a\", datetime_from_parts(1969, 7, 20, 20, 17, 40))",
     "string 20.07.1969 20:17:40 201 Sun"},
    {"", "strftime(" SUMMER ", \"%#x|%#c|%#H|%%#d|%#a\")",
     "string Monday, July 01, 2024|Monday, July 01, 2024, 12:00:00|12|%#d|Mon"},
    {"", "strftime(" SUMMER ", \"%z %Z\")", "string +0200 CEST"},
    {"", "strftime(date_from_parts(2024, 1, 1), \"%z %Z %H\")", "string +0100 CET 00"},
    {"", "strftime(parsetime(\"10:30\"), \"%H:%M\")", "string 10:30"},
    {"", "strftime(" SUMMER ", \"\")", "undef"},
    {"", "strftime(" SUMMER ", \"" TOO_LONG "\")", "undef"},
};

// The zone-independent functions, and the parsers (lenient parts take
// today's date of the fixed clock).
constexpr FunctionCase kPartsAndParsingCases[] = {
    // Parts; dow is 1 for Monday.
    {"", "dow(date_from_parts(2000, 1, 1))", "number/0 6"},
    {"", "dow(date_from_parts(2000, 1, 3))", "number/0 1"},
    {"", "dow(date_from_parts(2024, 6, 30))", "number/0 7"},
    {"", "dow(parsetime(\"10:00\"))", "undef"},
    {"d = (datetime)\"2024-02-29 10:00:00\";", "join([year(d), month(d), day(d)], \"|\")", "string 2024|2|29"},
    {"", "year(parsetime(\"10:00\"))", "undef"},
    {"", "month(date_from_parts(2015, 2, 29))", "undef"},
    // Building from parts: time parts carry into the day, never the day into
    // the month.
    {"", "date_from_parts(2016, 2, 29)", "datetime/0 2016-02-29"},
    {"", "date_from_parts(2015, 2, 29)", "datetime/0 "},
    {"", "date_from_parts(1752, 12, 31)", "datetime/0 "},
    {"", "datetime_from_parts(2015, 12, 30, 47, 0)", "datetime/0 2015-12-31 23:00:00"},
    {"", "datetime_from_parts(2015, 12, 31, 23, 59, 60)", "datetime/0 00:00:00"},
    {"", "datetime_from_parts(2015, 1, 31, 0, 1440)", "datetime/0 00:00:00"},
    {"", "datetime_from_parts(2024, 1, 1, 0, 0, 0, 1500000)", "datetime/6 2024-01-01 00:00:01.500000"},
    {"", "datetime_from_parts(2024, 1, 1, 10, 5, 7.9)", "datetime/0 2024-01-01 10:05:07"},
    // Parts outside their fields do not wrap round into valid dates.
    {"", "datetime_from_parts(67536, 1, 1, 0, 0)", "datetime/0 "},
    {"", "datetime_from_parts(2000, 1, 1, 65560, 0)", "datetime/0 "},
    {"", "datetime_from_parts(2000, 1, 1, 0, -1)", "datetime/0 "},
    {"", "date_from_parts(2000, 65537, 1)", "datetime/0 "},
    {"", "datetime_from_parts(2000, 1, 1, 0, 0, 0, 4294968)", "datetime/0 "},
    // The fixed pattern lists.
    {"", "parsedate(\"24.12\")", "datetime/0 2026-12-24"},
    {"", "parsedate(\"24.12.2015\")", "datetime/0 2015-12-24"},
    {"", "parsedate(\"24.12.15\")", "datetime/0 2015-12-24"},
    {"", "parsedate(\"2015-12-24\")", "datetime/0 2015-12-24"},
    {"", "parsedate(\"20151224\")", "datetime/0 2015-12-24"},
    {"", "parsedate(\"491231\")", "datetime/0 2049-12-31"},
    {"", "parsedate(\"500101\")", "datetime/0 1950-01-01"},
    {"", "parsedate(\"31.02.2015\")", "undef"},
    {"", "parsedate(\"x\")", "undef"},
    {"", "parsetime(\"10:30\")", "datetime/0 10:30:00"},
    {"", "parsetime(\"1030\")", "datetime/0 10:30:00"},
    {"", "parsetime(\"10.30.15.5\")", "datetime/1 10:30:15.5"},
    {"", "parsetime(\"25:00\")", "undef"},
    {"", "parsedatetime(\"24.12.2015 10:30\")", "datetime/0 2015-12-24 10:30:00"},
    {"", "parsedatetime(\"2015-12-24 10:30:15.25\")", "datetime/2 2015-12-24 10:30:15.25"},
    {"", "parsedatetime(\"20151224103015\")", "datetime/0 2015-12-24 10:30:15"},
    {"", "parsedatetime(\"20151224\")", "datetime/0 2015-12-24"},
    {"", "parsedatetime(\"24.12 10:30\")", "datetime/0 2026-12-24 10:30:00"},
    {"", "parsedatetime(\"7:05\")", "datetime/0 07:05:00"},
    // A caller's pattern is strict unless asked otherwise.
    {"", "parsedatetime(\"2015\", \"Y-M-D\")", "undef"},
    {"", "parsedatetime(\"2015\", \"Y-M-D\", true)", "datetime/0 2015-12-10"},
    {"", "parsedatetime(\"2015-06-01 \", \"YYYY-MM-DD\")", "datetime/0 2015-06-01"},
    {"", "parsedatetime(\"2015-6-01\", \"YYYY-MM-DD\")", "undef"},
    {"", "parsedatetime(\"01/06/2015 x\", \"DD/MM/YYYY\")", "undef"},
    {"", "parsedatetime(\"2015-06-01\", [\"D.M.Y\", \"Y-M-D\"])", "datetime/0 2015-06-01"},
    {"", "parsedatetime(\"2015\", [\"D.M.Y\", \"Y-M-D\"], true)", "datetime/0 2015-12-10"},
    {"", "parsedatetime(\"2015\", [\"D.M.Y\", \"Y-M-D\"])", "undef"},
    {"", "parsedatetime(\"2015\", [])", "undef"},
    // Seconds of the day.
    {"", "time2secs(parsetime(\"10:30:15.25\"))", "number/2 37815.25"},
    {"", "time2secs(\"10:30:15.25\")", "number/2 37815.25"},
    {"", "time2secs(\"10:30:15.1234567\")", "number/6 37815.123456"},
    {"", "time2secs(\"103015\")", "number/0 37815"},
    {"", "time2secs(\"10:75\")", "number/0 40500"},
    {"", "time2secs(\"10\")", "undef"},
    {"", "time2secs(date_from_parts(2024, 1, 1))", "undef"},
    // settime: the text's every fraction digit, rounded to hundreds of
    // microseconds; outside the day the time goes.
    {"d = date_from_parts(2024, 1, 1);", "settime(d, 3600.5)", "datetime/1 2024-01-01 01:00:00.5"},
    {"d = date_from_parts(2024, 1, 1);", "settime(d, \"no time\")", "datetime/0 2024-01-01"},
    {"d = (datetime)\"2024-01-01 10:00:00\";", "settime(d, \"x\")", "datetime/0 2024-01-01"},
    {"d = date_from_parts(2024, 1, 1);", "settime(d, \"10:30:15.123456789\")", "datetime/6 2024-01-01 10:30:15.123500"},
    {"d = date_from_parts(2024, 1, 1);", "settime(d, \"23:59:58.99999\")", "datetime/5 2024-01-01 23:59:59.00000"},
    {"d = date_from_parts(2024, 1, 1);", "settime(d, \"23:59:59.99999\")", "datetime/0 2024-01-01"},
    {"d = date_from_parts(2024, 1, 1);", "settime(d, 86400)", "datetime/0 2024-01-01"},
    {"d = date_from_parts(2024, 1, 1);", "settime(d, -1)", "datetime/0 2024-01-01"},
    {"d = date_from_parts(2024, 1, 1);", "settime(d, \"1030\")", "datetime/0 2024-01-01 10:30:00"},
};

// Kolkata keeps a half-hour offset (+5:30) all year.
constexpr FunctionCase kKolkataCases[] = {
    {"", "utc2localtime((datetime)\"2024-01-01 20:00:00\")", "datetime/-1 2024-01-02 01:30:00"},
    {"", "localtime2utc((datetime)\"2024-01-01 01:00:00\")", "datetime/-1 2023-12-31 19:30:00"},
    {"", "datetime2unixtime((datetime)\"2024-01-01 05:30:00\")", "number/0 1704067200"},
    {"", "curdate()", "datetime/0 2026-12-11 01:15:10"},
};

// New York: clocks go forward at 02:00 on 10 March 2024 and back at 02:00
// on 3 November.
constexpr FunctionCase kNewYorkCases[] = {
    {"", "localtime2utc((datetime)\"2024-03-10 02:30:00\")", "datetime/-1 2024-03-10 07:30:00"},
    {"", "localtime2utc((datetime)\"2024-07-01 12:00:00\")", "datetime/-1 2024-07-01 16:00:00"},
    {"", "unixtime2datetime(1719849600)", "datetime/0 2024-07-01 12:00:00"},
    {"", "http_date_format(date_from_parts(2024, 11, 3))", "string Sun, 03 Nov 2024 04:00:00 GMT"},
    {"", "strftime(" SUMMER ", \"%z %Z\")", "string -0400 EDT"},
};

constexpr FunctionCase kUtcCases[] = {
    {"", "localtime2utc(" SUMMER ")", "datetime/-1 2024-07-01 12:00:00"},
    {"", "datetime2unixtime(" SUMMER ")", "number/0 1719835200"},
    {"", "http_date_format(datetime_from_parts(1970, 1, 1, 0, 0, 1))", "string Thu, 01 Jan 1970 00:00:01 GMT"},
    {"", "http_date_format(date_from_parts(1970, 1, 1))", "!W001 expr=t > 0"},
    {"", "curdate_utc()", "datetime/0 2026-12-10 19:45:10"},
};

TEST(DateFunctions, BerlinCases) {
  const DateStage stage("Europe/Berlin");
  RunCases(FunctionFamilies(), kBerlinCases);
}

TEST(DateFunctions, PartsAndParsingCases) {
  const DateStage stage("Europe/Berlin");
  RunCases(FunctionFamilies(), kPartsAndParsingCases);
}

TEST(DateFunctions, KolkataCases) {
  const DateStage stage("Asia/Kolkata");
  RunCases(FunctionFamilies(), kKolkataCases);
}

TEST(DateFunctions, NewYorkCases) {
  const DateStage stage("America/New_York");
  RunCases(FunctionFamilies(), kNewYorkCases);
}

TEST(DateFunctions, UtcCases) {
  const DateStage stage("UTC");
  RunCases(FunctionFamilies(), kUtcCases);
}

// Day and month names, and the parsers, do not follow the process's locale.
constexpr FunctionCase kLocaleCases[] = {
    {"", "strftime(date_from_parts(2024, 7, 1), \"%A %#d %B %c\")", "string Monday 1 July Mon Jul  1 00:00:00 2024"},
    {"", "parsedate(\"24.12.2015\")", "datetime/0 2015-12-24"},
    {"", "time2secs(\"10:30:15.25\")", "number/2 37815.25"},
    {"", "settime(date_from_parts(2024, 1, 1), 3600.5)", "datetime/1 2024-01-01 01:00:00.5"},
};

TEST(DateFunctions, GiveTheSameTextsUnderAGermanLocale) {
  const DateStage stage("Europe/Berlin");
  const GermanLocale german;
  ASSERT_TRUE(german.IsSet());
  RunCases(FunctionFamilies(), kLocaleCases);
}

}  // namespace
