/*
 * Turns the date text of HTTP headers into seconds since 1970 UTC. ParseHttpDate skips the
 * weekday, then ReadForm picks the form by its character shape before sscanf extracts the fields,
 * so sscanf only meets a known layout. ParseHttpDate checks the ranges before calling MakeTimeUTC,
 * which does plain day-number arithmetic. A result of 0 means no usable date.
 */
#include "engine/foundation/time/http_date.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/time/gdatetime.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool MatchesShapeCharacter(char shape, char c) {
  switch (shape) {
    case '#': return IsDigit(c);
    case '~': return c == ' ' || IsDigit(c);
    case '@': return c >= 'A' && c <= 'Z';
    case '$': return c >= 'a' && c <= 'z';
    case '&': return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    default: return c == shape;
  }
}

// 1-12 for an English month abbreviation in exact case, else 0.
int MonthNumber(const char* name) {
  // Entry i starts at offset 3 * i: "Nov" matches at offset 30, so i is 10 and the month 11.
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  for (int i = 0; i < 12; ++i) {
    if (strncmp(name, kMonths + 3 * i, 3) == 0) return i + 1;
  }
  return 0;
}

struct HttpDateParts {
  int day = 0;
  char month[4] = {};
  int year = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Reads the date after the weekday in whichever of the three forms it has.
bool ReadForm(const char* text, HttpDateParts* parts) {
  // A blank after the seconds is required here and in the second form; the third may end right
  // after its year.
  if (MatchDatePattern(text, "## @$$ #### ##:##:## *")) {
    return sscanf(text, "%2d %3s %4d %2d:%2d:%2d", &parts->day, parts->month, &parts->year,
                  &parts->hour, &parts->minute, &parts->second) == 6;
  }
  if (MatchDatePattern(text, "##-@$$-## ##:##:## *")) {
    if (sscanf(text, "%2d-%3s-%2d %2d:%2d:%2d", &parts->day, parts->month, &parts->year,
               &parts->hour, &parts->minute, &parts->second) != 6) {
      return false;
    }
    parts->year += parts->year < 70 ? 2000 : 1900;
    return true;
  }
  // '~' admits the blank that pads a one-digit day, and %2d then skips it.
  if (MatchDatePattern(text, "@$$ ~# ##:##:## ####*")) {
    return sscanf(text, "%3s %2d %2d:%2d:%2d %4d", parts->month, &parts->day, &parts->hour,
                  &parts->minute, &parts->second, &parts->year) == 6;
  }
  return false;
}

}  // namespace

bool MatchDatePattern(const char* text, const char* shape) {
  for (; *shape != '\0'; ++shape, ++text) {
    if (*shape == '*') return true;
    if (*text == '\0' || !MatchesShapeCharacter(*shape, *text)) return false;
  }
  return *text == '\0';
}

int64_t ParseHttpDate(const char* text) {
  if (text == nullptr) return 0;
  while (IsBlank(*text)) ++text;
  while (*text != '\0' && *text != ' ') ++text;  // the weekday
  while (*text == ' ') ++text;

  HttpDateParts parts;
  if (!ReadForm(text, &parts)) return 0;
  int month = MonthNumber(parts.month);
  if (month == 0 || parts.year < 1900) return 0;
  // JulianDay makes no calendar check, so a date such as 31 April has to be turned away here.
  if (parts.day < 1 || parts.day > GDateTime::DaysInMonth(month, parts.year)) return 0;
  // A leap second simply runs on in the sum: 23:59:60 gives the same value as 00:00:00 of the next
  // day.
  if (parts.hour > 23 || parts.minute > 59 || parts.second > 61) return 0;

  tm utc{};
  utc.tm_year = parts.year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = parts.day;
  utc.tm_hour = parts.hour;
  utc.tm_min = parts.minute;
  utc.tm_sec = parts.second;
  return MakeTimeUTC(utc);
}

int64_t MakeTimeUTC(const tm& utc) {
  int year = utc.tm_year + 1900;
  if (year < 1970) return 0;
  // 6 Nov 1994 is day 2449663, so days is 9075; with 08:49:37 (31777 seconds) the result is
  // 784111777.
  int64_t days = GDateTime::JulianDay(utc.tm_mday, utc.tm_mon + 1, year) - GDateTime::kUnixEpochDay;
  int64_t result = days * 86400 + utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec;
  return result < 0 ? 0 : result;
}
