// Dates formatted by the C library's strftime, always in the "C" locale
// whatever the process's, and in the form of HTTP headers.
#include <locale.h>

#include <cstring>
#include <ctime>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/dates/date_handlers.h"
#include "platform/time/local_time.h"

namespace dates {
namespace {

constexpr size_t kOutputSize = 512;

locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return c_locale;
}

// Windows' "#" flag in glibc's words: "%#d" (no leading zero) is "%-d",
// "%#x" and "%#c" are the long date forms; before any other conversion the
// flag means nothing and is dropped.
std::string TranslatePattern(const char* pattern) {
  std::string out;
  for (const char* p = pattern; *p != '\0'; ++p) {
    out += *p;
    if (*p != '%' || p[1] == '\0') continue;
    if (p[1] == '%') {
      out += *++p;
    } else if (p[1] == '#' && p[2] != '\0') {
      const char conversion = p[2];
      p += 2;
      if (conversion == 'x') {
        out.replace(out.size() - 1, 1, "%A, %B %d, %Y");
      } else if (conversion == 'c') {
        out.replace(out.size() - 1, 1, "%A, %B %d, %Y, %H:%M:%S");
      } else {
        if (strchr("dHIjmMSUwWyY", conversion) != nullptr) out += '-';
        out += conversion;
      }
    }
  }
  return out;
}

// The wall-clock fields of the value, unshifted; a value without date has the
// date fields of day 0 of January 1900, one without time midnight. The zone's
// name and offset (%Z, %z) are those of that wall clock's instant.
tm WallClockFields(const GDateTime& value) {
  tm fields{};
  if (value.HasDate()) {
    tm zone;
    if (platform::LocalTime(value.ToTime(true), &zone)) {
      fields.tm_isdst = zone.tm_isdst;
      fields.tm_gmtoff = zone.tm_gmtoff;
      fields.tm_zone = zone.tm_zone;
    }
    fields.tm_year = value.GetYear() - 1900;
    fields.tm_mon = value.GetMonth() - 1;
    fields.tm_mday = value.GetDay();
    fields.tm_wday = (value.GetDayNumber() + 1) % 7;
    fields.tm_yday = value.GetDayNumber() - GDateTime::DateToDays(1, 1, value.GetYear());
  }
  if (value.HasTime()) {
    fields.tm_hour = value.GetSeconds() / 3600;
    fields.tm_min = value.GetSeconds() / 60 % 60;
    fields.tm_sec = value.GetSeconds() % 60;
  }
  return fields;
}

// Undef for an empty output and for one that does not fit the buffer.
bool SetFormatted(ZenItem& result, const tm& fields, const char* pattern) {
  char buffer[kOutputSize];
  const size_t length = strftime_l(buffer, sizeof buffer, pattern, &fields, CLocale());
  if (length == 0) {
    result.SetUndef();
  } else {
    result.SetString(buffer, static_cast<int>(length));
  }
  return true;
}

// The C library cannot convert such a time: the failed check "t > 0",
// raised as the function's error so that the page says which call failed.
[[noreturn]] void RaiseNotAfterEpoch() {
  const refptr<GErrMsg> error = new GErrMsg('W', 1);
  error->SetAttr("expr", "t > 0", true);
  throw new GFuncExc(error.get());
}

bool FormatWallClock(ZenItem& result, const GDateTime& value, const char* pattern) {
  return SetFormatted(result, WallClockFields(value), TranslatePattern(pattern).c_str());
}

}  // namespace

bool FormatDateFirst(ZenItem& result, const PositionalArguments& arguments) {
  return FormatWallClock(result, *arguments[0].GetDateTime(), arguments[1].GetString());
}

bool FormatPatternFirst(ZenItem& result, const PositionalArguments& arguments) {
  return FormatWallClock(result, *arguments[1].GetDateTime(), arguments[0].GetString());
}

// The value read as local time (a date alone is its midnight) in GMT. A value
// without date, or at or before 1970, has no HTTP date.
bool HttpDate(ZenItem& result, const PositionalArguments& arguments) {
  const GDateTime& value = *arguments[0].GetDateTime();
  if (!value.HasDate() && !value.HasTime()) {
    result.SetUndef();
    return true;
  }
  const int64_t t = value.HasDate() ? value.ToTime(true) : 0;
  tm fields;
  if (!(t > 0) || !platform::UtcTime(t, &fields)) RaiseNotAfterEpoch();
  return SetFormatted(result, fields, "%a, %d %b %Y %H:%M:%S GMT");
}

}  // namespace dates
