// The two readers of date text: the free-form Parse and the pattern-driven
// ParsePattern.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/foundation/time/gdatetime.h"

namespace {

constexpr int kUnset = -1;

// The parts read from a text; kUnset where the text gave none.
struct ParsedParts {
  int day = kUnset;
  int month = kUnset;
  int year = kUnset;
  int hour = kUnset;
  int minute = kUnset;
  int second = kUnset;
  int micros = kUnset;
  int precision = kUnset;

  bool AnyDatePart() const { return day != kUnset || month != kUnset || year != kUnset; }
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* text) {
  while (IsBlank(*text)) ++text;
  return text;
}

// Today's local date, for the parts of a date that a text leaves out.
GDateTime Today() {
  GDateTime now;
  now.SetNow();
  return now;
}

// Fills `out` from the parts: the date must exist, hours run to 23, minutes
// and seconds to 59. False, leaving `out` untouched, when they do not fit.
bool Assemble(const ParsedParts& parts, bool want_date, bool want_time, GDateTime* out) {
  int day_number = 0;
  if (want_date) {
    day_number = GDateTime::DateToDays(parts.day, parts.month, parts.year);
    if (day_number == 0) return false;
  }
  int seconds = kUnset;
  if (want_time) {
    int minute = parts.minute == kUnset ? 0 : parts.minute;
    int second = parts.second == kUnset ? 0 : parts.second;
    int hour = parts.hour == kUnset ? 0 : parts.hour;
    if (hour > 23 || minute > 59 || second > 59) return false;
    seconds = hour * 3600 + minute * 60 + second;
  }
  if (day_number != 0) out->SetDayNumber(day_number);
  if (seconds != kUnset) {
    out->SetSeconds(seconds);
    if (parts.micros != kUnset) out->SetMicroseconds(parts.micros);
  }
  return true;
}

// ---- free form ----

// "YYYYMMDD[hh[mm[ss]]]": a date, optionally with a time of hours and minutes.
bool ReadDigitsOnly(const char* text, ParsedParts* parts) {
  int fields = sscanf(text, "%4d%2d%2d%2d%2d%2d", &parts->year, &parts->month, &parts->day,
                      &parts->hour, &parts->minute, &parts->second);
  if (fields < 3 || fields == 4) return false;
  if (fields == 5) parts->second = 0;
  return true;
}

// The slots a number can fill, in order: it takes the first free one, which
// is returned; null when all are taken.
int* FillFirstFree(std::initializer_list<int*> slots, int value) {
  for (int* slot : slots) {
    if (*slot == kUnset) {
      *slot = value;
      return slot;
    }
  }
  return nullptr;
}

// A year written with one or two digits: 00-39 is 2000-2039, 40-99 is 1940-1999.
int ExpandShortYear(int year, int digits) {
  if (digits > 2) return year;
  if (year < 40) return year + 2000;
  return year < 1900 ? year + 1900 : year;
}

// Numbers with separators: the character after a number says what it is
// ('-' year-month-day, '/' month/day/year, ':' hour:minute:second, '.'
// day.month.year or, after the minutes, seconds and then the fraction); a
// number followed by a blank or the end keeps the separator before it.
bool ReadFreeForm(const char* text, ParsedParts* parts) {
  char separator = '.';
  bool fraction_taken = false;
  const char* p = text;
  while (*(p = SkipBlanks(p)) != '\0') {
    if (!IsDigit(*p)) return false;
    const char* start = p;
    while (*p == '0') ++p;  // leading zeros count as digits, not as magnitude
    const char* significant = p;
    while (IsDigit(*p)) ++p;
    int digits = static_cast<int>(p - start);
    if (p - significant > 9) return false;
    int value = significant == p ? 0 : atoi(significant);
    if (*p != '\0' && !IsBlank(*p)) separator = *p++;

    int* placed = nullptr;
    switch (separator) {
      case '-':
        placed = FillFirstFree({&parts->year, &parts->month, &parts->day}, value);
        break;
      case '/':
        placed = FillFirstFree({&parts->month, &parts->day, &parts->year}, value);
        break;
      case ':':
        placed = FillFirstFree({&parts->hour, &parts->minute, &parts->second}, value);
        break;
      case '.':
        if (parts->minute != kUnset && parts->second == kUnset) {
          placed = &(parts->second = value);
        } else if (parts->minute != kUnset && !fraction_taken) {
          fraction_taken = true;
          // Fraction digits beyond the sixth only round.
          double micros = value * std::pow(10.0, 6 - digits);
          int rounded = static_cast<int>(std::lround(micros / 100)) * 100;
          parts->micros = rounded > 999999 ? 999999 : rounded;
          parts->precision = digits < 6 ? digits : 6;
          placed = &parts->micros;
        } else {
          placed = FillFirstFree({&parts->day, &parts->month, &parts->year}, value);
        }
        break;
      default:
        continue;  // a number before an unknown separator says nothing
    }
    if (placed == nullptr) return false;
    if (placed == &parts->year) parts->year = ExpandShortYear(value, digits);
  }
  return true;
}

// ---- pattern ----

bool IsPatternLetter(char c) { return strchr("DMYhmsf", c) != nullptr && c != '\0'; }

// Reads the text along a pattern; see GDateTime::ParsePattern.
class PatternReader {
 public:
  PatternReader(const char* text, const char* pattern, bool lenient)
      : text_(SkipBlanks(text)), pattern_(pattern), lenient_(lenient) {}

  bool Read(ParsedParts* parts) {
    parts_ = parts;
    while (*pattern_ != '\0') {
      char letter = *pattern_;
      int n = 0;
      while (pattern_[n] == letter) ++n;
      if (lenient_ && *text_ == '\0') break;
      if (lenient_ && letter != ' ' && IsBlank(*text_)) {
        const char* next_blank = strchr(pattern_, ' ');
        const char* end = next_blank ? next_blank : pattern_ + strlen(pattern_);
        if (HasLetter(pattern_, end)) {
          TakeTodayFor(pattern_, end);
          pattern_ = end;
          continue;
        }
      }
      pattern_ += n;
      if (!(IsPatternLetter(letter) ? ReadNumber(letter, n) : MatchLiteral(letter, n))) return false;
    }
    // Trailing blanks are not text: "10.12 " ends where "10.12" does.
    bool text_ended = *SkipBlanks(text_) == '\0';
    if (lenient_ && text_ended && parts_->AnyDatePart()) TakeTodayForDate("DMY");
    if (!text_ended) return false;
    return lenient_ || *pattern_ == '\0';
  }

 private:
  static bool HasLetter(const char* from, const char* to) {
    for (const char* p = from; p < to; ++p) {
      if (IsPatternLetter(*p)) return true;
    }
    return false;
  }

  void TakeTodayFor(const char* from, const char* to) {
    char letters[4] = {};
    int count = 0;
    for (const char* p = from; p < to; ++p) {
      if ((*p == 'D' || *p == 'M' || *p == 'Y') && !strchr(letters, *p)) letters[count++] = *p;
    }
    TakeTodayForDate(letters);
  }

  // The listed date parts that the text did not give take today's values.
  void TakeTodayForDate(const char* letters) {
    GDateTime today = Today();
    if (strchr(letters, 'D') && parts_->day == kUnset) parts_->day = today.GetDay();
    if (strchr(letters, 'M') && parts_->month == kUnset) parts_->month = today.GetMonth();
    if (strchr(letters, 'Y') && parts_->year == kUnset) parts_->year = today.GetYear();
  }

  bool MatchLiteral(char letter, int n) {
    for (int i = 0; i < n; ++i, ++text_) {
      if (*text_ != letter) return false;
    }
    return true;
  }

  // As the C library's "%2d" (or "%4d") reads: blanks first, then a sign
  // and digits within the width; blanks and sign count as characters read.
  // A minus sign fails at once: no part of a date or time is negative.
  bool ReadNumber(char letter, int n) {
    if (letter == 'f') return ReadFraction(n);
    int max_digits = letter != 'Y' ? 2 : n == 2 ? 2 : 4;
    const char* start = text_;
    while (IsBlank(*text_)) ++text_;
    int width = max_digits;
    if (*text_ == '+') {
      ++text_;
      --width;
    }
    int value = 0;
    int digits = 0;
    while (digits < width && IsDigit(*text_)) {
      value = value * 10 + (*text_++ - '0');
      ++digits;
    }
    if (digits == 0 || (n > 1 && text_ - start != n)) return false;
    switch (letter) {
      case 'D': parts_->day = value; break;
      case 'M': parts_->month = value; break;
      case 'h': parts_->hour = value; break;
      case 'm': parts_->minute = value; break;
      case 's': parts_->second = value; break;
      case 'Y':
        // Two digits are a year of this century or the last, four one of
        // 1901..2099; any other count is no year.
        if (digits == 2) {
          value += value < 50 ? 2000 : 1900;
        } else if (digits != 4 || value < 1901 || value > 2099) {
          return false;
        }
        parts_->year = value;
        break;
    }
    return true;
  }

  // Any number of digits (exactly n for a run of n > 1); the first six give
  // the microseconds, the rest are cut off.
  bool ReadFraction(int n) {
    int value = 0;
    int digits = 0;
    for (; IsDigit(*text_); ++text_, ++digits) {
      if (digits < 6) value = value * 10 + (*text_ - '0');
    }
    if (digits == 0 || (n > 1 && digits != n)) return false;
    int kept = digits < 6 ? digits : 6;
    parts_->micros = value * static_cast<int>(IntPow(10, 6 - kept));
    parts_->precision = kept;
    return true;
  }

  const char* text_;
  const char* pattern_;
  bool lenient_;
  ParsedParts* parts_ = nullptr;
};

}  // namespace

void GDateTime::Parse(const char* text) {
  *this = GDateTime();
  if (text == nullptr || *text == '\0') return;
  ParsedParts parts;
  bool all_digits = text[strspn(text, "0123456789")] == '\0';
  if (!(all_digits ? ReadDigitsOnly(text, &parts) : ReadFreeForm(text, &parts))) return;

  bool want_date = parts.AnyDatePart();
  if (want_date && parts.year == kUnset && parts.day != kUnset && parts.month != kUnset) {
    parts.year = Today().GetYear();
  }
  // A time needs hour and minute; a part of a time alone is not one.
  bool want_time = parts.hour != kUnset && parts.minute != kUnset;
  bool partial_time = !want_time && (parts.hour != kUnset || parts.minute != kUnset);
  if (partial_time || (!want_date && !want_time)) return;
  if (!Assemble(parts, want_date, want_time, this)) return;
  precision_ = static_cast<int16_t>(parts.precision);
}

bool GDateTime::ParsePattern(const char* text, const char* pattern, bool lenient) {
  *this = GDateTime();
  if (text == nullptr || pattern == nullptr) return false;
  ParsedParts parts;
  if (!PatternReader(text, pattern, lenient).Read(&parts)) return false;
  bool want_date = parts.AnyDatePart();
  if (!want_date && parts.hour == kUnset) return false;
  if (parts.hour != kUnset && parts.minute == kUnset) return false;
  bool want_time = parts.hour != kUnset || parts.minute != kUnset || parts.second != kUnset;
  if (!Assemble(parts, want_date, want_time, this)) return false;
  if (want_time && parts.precision != kUnset) precision_ = static_cast<int16_t>(parts.precision);
  return true;
}
