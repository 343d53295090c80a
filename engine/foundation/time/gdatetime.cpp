#include "engine/foundation/time/gdatetime.h"

#include <cmath>
#include <ctime>

#include "platform/time/clock.h"
#include "platform/time/local_time.h"

namespace {

constexpr int kSecondsPerDay = 86400;
constexpr int kMicrosPerSecond = 1000000;
// Day numbers up to this one have no calendar date (1 March of year 0).
constexpr int kCalendarBase = 1721119;
// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFileTimeEpoch = 116444736000000000ULL;

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Division rounding towards minus infinity, so that an instant before 1970
// belongs to the second (or day) it lies in.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

int Sign(int64_t difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

// Writes `number` as "%0*u" would, without a format run: dates and times
// are written on every request, and their fields are never negative.
char* PutZeroPadded(char* at, int width, unsigned number) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  for (int pad = width - length; pad > 0; --pad) *at++ = '0';
  while (length > 0) *at++ = digits[--length];
  return at;
}

char* PutField(char* at, char separator, int width, unsigned number) {
  *at++ = separator;
  return PutZeroPadded(at, width, number);
}

// Writes the date in GDateTime::FormatDate's form `form` (at most 35
// characters); null for an unknown form.
char* PutDate(char* at, int form, int d, int m, int y) {
  switch (form) {
    case 0: return PutField(PutField(PutZeroPadded(at, 2, d), '.', 2, m), '.', 4, y);
    case 1: return PutField(PutField(PutZeroPadded(at, 4, y), '.', 2, m), '.', 2, d);
    case 2: return PutField(PutZeroPadded(at, 2, m), '/', 4, y);
    case 3: return PutZeroPadded(PutZeroPadded(PutZeroPadded(at, 4, y), 2, m), 2, d);
    case 4: return PutField(PutField(PutZeroPadded(at, 4, y), '-', 2, m), '-', 2, d);
    default: return nullptr;
  }
}

}  // namespace

GDateTime::GDateTime(int day_number) { SetDayNumber(day_number); }

void GDateTime::Clear() { *this = GDateTime(); }

// ---- calendar ----

bool GDateTime::IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int GDateTime::DaysInMonth(int month, int year) {
  static const int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

int GDateTime::DateToDays(int day, int month, int year) {
  if (year < kFirstYear || year > kLastYear) return 0;
  if (day < 1 || day > DaysInMonth(month, year)) return 0;
  return static_cast<int>(JulianDay(day, month, year));
}

int64_t GDateTime::JulianDay(int day, int month, int year) {
  int64_t m = month > 2 ? month - 3 : month + 9;
  int64_t y = month > 2 ? year : year - 1;
  return (y / 100) * 146097 / 4 + ((y % 100) * 1461) / 4 + (153 * m + 2) / 5 + day + kCalendarBase;
}

void GDateTime::DaysToDate(int day_number, int* day, int* month, int* year) {
  if (day_number <= kCalendarBase) {
    *day = *month = *year = 0;
    return;
  }
  // The inverse of DateToDays: centuries, then years of the century (both
  // counted from 1 March), then months of a March-based year.
  int64_t j = static_cast<int64_t>(day_number) - kCalendarBase;
  int64_t century = (4 * j - 1) / 146097;
  int64_t rest = (4 * j - 1 - 146097 * century) / 4;
  int64_t year_of_century = (4 * rest + 3) / 1461;
  int64_t day_of_year = (4 * rest + 3 - 1461 * year_of_century + 4) / 4;
  int64_t m = (5 * day_of_year - 3) / 153;
  *day = static_cast<int>((5 * day_of_year - 3 - 153 * m + 5) / 5);
  int64_t y = 100 * century + year_of_century;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    ++y;
  }
  *month = static_cast<int>(m);
  *year = static_cast<int>(y);
}

void GDateTime::Validate() {
  if (stale_) {
    DaysToDate(day_number_, &day_, &month_, &year_);
    stale_ = false;
  }
  if (DateToDays(day_, month_, year_) == 0) {
    day_number_ = 0;
    day_ = month_ = year_ = 0;
  }
}

void GDateTime::Calendar(int* day, int* month, int* year) const {
  if (stale_) {
    DaysToDate(day_number_, day, month, year);
  } else {
    *day = day_;
    *month = month_;
    *year = year_;
  }
}

int GDateTime::GetDay() const {
  int d, m, y;
  Calendar(&d, &m, &y);
  return d;
}

int GDateTime::GetMonth() const {
  int d, m, y;
  Calendar(&d, &m, &y);
  return m;
}

int GDateTime::GetYear() const {
  int d, m, y;
  Calendar(&d, &m, &y);
  return y;
}

// ---- setters ----

void GDateTime::SetDayNumber(int day_number) {
  day_number_ = day_number;
  stale_ = true;
  Validate();
}

void GDateTime::SetSeconds(int seconds) {
  seconds_ = seconds >= 0 && seconds < kSecondsPerDay ? seconds : -1;
}

void GDateTime::SetMicroseconds(int microseconds) {
  microseconds_ = microseconds >= 0 && microseconds < kMicrosPerSecond ? microseconds : -1;
}

bool GDateTime::SetFromFields(int year, int month, int day, int seconds) {
  int day_number = DateToDays(day, month, year);
  if (day_number == 0) return false;
  day_number_ = day_number;
  day_ = day;
  month_ = month;
  year_ = year;
  SetSeconds(seconds);
  return true;
}

bool GDateTime::SetFromInstant(int64_t time, bool utc) {
  tm fields;
  if (!(utc ? platform::UtcTime(time, &fields) : platform::LocalTime(time, &fields))) return false;
  return SetFromFields(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                       fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec);
}

void GDateTime::SetNow(bool utc) {
  Clear();
  int64_t micros = platform::CurrentClock().NowMicros();
  int64_t seconds = FloorDiv(micros, kMicrosPerSecond);
  if (!SetFromInstant(seconds, utc)) return;
  microseconds_ = static_cast<int32_t>((micros - seconds * kMicrosPerSecond) / 1000 * 1000);
  precision_ = 3;
}

void GDateTime::SetTime(int64_t time, bool utc) {
  Clear();
  if (time != 0) SetFromInstant(time, utc);
}

void GDateTime::SetFileTime(uint64_t file_time, bool utc) {
  // Signed: a file time before 1970 gives a negative time value.
  int64_t hundred_ns = static_cast<int64_t>(file_time - kFileTimeEpoch);
  SetTime(FloorDiv(hundred_ns, 10000000), utc);
}

void GDateTime::SetTimestamp(const GTimestampRecord& record, int precision) {
  Clear();
  int day_number = DateToDays(record.day, record.month, record.year);
  if (day_number != 0) SetDayNumber(day_number);
  if (record.hour <= 23 && record.minute <= 59 && record.second <= 59) {
    seconds_ = record.hour * 3600 + record.minute * 60 + record.second;
  }
  SetMicroseconds(static_cast<int>(record.fraction / 1000));
  precision_ = static_cast<int16_t>(Clamp(precision, 0, 6));
}

void GDateTime::SetDouble(double value, int precision) {
  Clear();
  // Beyond the last day the value cannot be a date; this also keeps the
  // conversion to int defined.
  if (!std::isfinite(value) || value < 0 || value >= DateToDays(31, 12, kLastYear) + 1) return;
  int day_number = static_cast<int>(value);
  SetDayNumber(day_number);
  if (day_number != 0 && !HasDate()) return;
  double day_seconds = (value - day_number) * kSecondsPerDay;
  int seconds = static_cast<int>(std::floor(day_seconds));
  precision = Clamp(precision, 0, 6);
  int64_t scale = IntPow(10, 6 - precision);
  int64_t micros =
      static_cast<int64_t>(std::floor(IntPow(10, precision) * (day_seconds - seconds) + 0.5)) * scale;
  micros = (micros + 50) / 100 * 100;
  if (micros >= kMicrosPerSecond) {
    micros -= kMicrosPerSecond;
    ++seconds;
  }
  if (seconds >= kSecondsPerDay) {
    seconds -= kSecondsPerDay;
    // A time without date wraps round midnight; a date moves to the next day
    // (and may leave the range, like any other date).
    if (HasDate()) SetDayNumber(day_number_ + 1);
  }
  seconds_ = seconds;
  microseconds_ = static_cast<int32_t>(micros);
  precision_ = static_cast<int16_t>(precision);
}

// ---- conversions and comparison ----

double GDateTime::ToDouble() const {
  double value = day_number_;
  if (seconds_ >= 0) value += seconds_ / static_cast<double>(kSecondsPerDay);
  if (microseconds_ >= 0) value += microseconds_ / (kSecondsPerDay * 1e6);
  return value;
}

int64_t GDateTime::ToTime(bool local) const {
  int seconds = seconds_ >= 0 ? seconds_ : 0;
  if (local && HasDate()) {
    int d, m, y;
    Calendar(&d, &m, &y);
    int64_t time;
    if (platform::LocalToTime(y, m, d, seconds / 3600, seconds / 60 % 60, seconds % 60, &time)) {
      return time;
    }
  }
  return (static_cast<int64_t>(day_number_) - kUnixEpochDay) * kSecondsPerDay + seconds;
}

int GDateTime::Compare(const GDateTime& a, const GDateTime& b) {
  if (a.HasDate() && b.HasDate() && a.day_number_ != b.day_number_) {
    return Sign(static_cast<int64_t>(a.day_number_) - b.day_number_);
  }
  if (a.HasTime() && b.HasTime() && a.seconds_ != b.seconds_) return Sign(a.seconds_ - b.seconds_);
  if (a.microseconds_ >= 0 && b.microseconds_ >= 0) return Sign(a.microseconds_ - b.microseconds_);
  return 0;
}

// ---- text ----

GStr GDateTime::FormatDate(int form) const {
  if (!HasDate()) return GStr();
  int d, m, y;
  Calendar(&d, &m, &y);
  char text[48];
  const char* end = PutDate(text, form, d, m, y);
  return end ? GStr(text, static_cast<int>(end - text)) : GStr();
}

GStr GDateTime::Format(const char* pattern, int precision) const {
  GStr out;
  if (pattern != nullptr) {
    FormatPattern(out, pattern);
    return out;
  }
  char text[96];
  char* at = text;
  if (HasDate()) {
    int d, m, y;
    Calendar(&d, &m, &y);
    at = PutDate(at, 4, d, m, y);
  }
  if (HasTime()) {
    if (at != text) *at++ = ' ';
    at = PutField(PutField(PutZeroPadded(at, 2, seconds_ / 3600), ':', 2, seconds_ / 60 % 60), ':', 2, seconds_ % 60);
    if (precision < 0) precision = precision_;
    if (precision > 0) {
      // Cut, not rounded: rounding 999600 us to ".000" would show the second
      // that has not yet begun as the one that has.
      precision = Clamp(precision, 0, 6);
      int micros = microseconds_ >= 0 ? microseconds_ : 0;
      at = PutField(at, '.', precision, static_cast<int>(micros % kMicrosPerSecond / IntPow(10, 6 - precision)));
    }
  }
  return GStr(text, static_cast<int>(at - text));
}

// Runs of one repeated letter: C century; Y year (within the century after a
// C run or for "YY", else whole); M month; D day; h hours; m minutes;
// s seconds; f the fraction cut to the run's digits (at most 6). Any other
// character is copied as often as it is repeated.
void GDateTime::FormatPattern(GStr& out, const char* pattern) const {
  int d, m, y;
  Calendar(&d, &m, &y);
  int seconds = seconds_ >= 0 ? seconds_ : 0;
  int micros = microseconds_ >= 0 ? microseconds_ : 0;
  bool after_century = false;
  for (const char* p = pattern; *p != '\0';) {
    char letter = *p;
    int n = 0;
    while (p[n] == letter) ++n;
    p += n;
    switch (letter) {
      case 'C':
        AppendDigits(out, n, y / 100);
        after_century = true;
        break;
      case 'Y': AppendDigits(out, n, after_century || n == 2 ? y % 100 : y); break;
      case 'M': AppendDigits(out, n, m); break;
      case 'D': AppendDigits(out, n, d); break;
      case 'h': AppendDigits(out, n, seconds / 3600); break;
      case 'm': AppendDigits(out, n, seconds / 60 % 60); break;
      case 's': AppendDigits(out, n, seconds % 60); break;
      case 'f': {
        int digits = n < 6 ? n : 6;
        AppendDigits(out, n, static_cast<int>(micros / IntPow(10, 6 - digits)));
        break;
      }
      default: out += GStr(letter, n);
    }
  }
}

void AppendDigits(GStr& out, int width, int number) {
  if (width < 1) return;
  if (width > 6) width = 6;
  if (number < 0) number = 0;
  char digits[8];
  const char* end = PutZeroPadded(digits, width, number % 1000000);  // the lowest six digits
  out.Append(digits, static_cast<int>(end - digits));
}

int64_t IntPow(int64_t x, int n) {
  int64_t result = 1;
  for (; n > 0; --n) result *= x;
  return result;
}
