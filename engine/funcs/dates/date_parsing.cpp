// Text read into dates along fixed lists of patterns or the caller's own.
#include "engine/funcs/dates/date_handlers.h"

namespace dates {
namespace {

struct Pattern {
  const char* text;
  bool lenient;
};

constexpr Pattern kDatePatterns[] = {{"D.M.Y", true}, {"Y-M-D", false}, {"YYYYMMDD", false}, {"YYMMDD", false}};
constexpr Pattern kTimePatterns[] = {{"h:m:s.f", true}, {"h.m.s.f", true}, {"hhmmss.f", true}};
constexpr Pattern kDateTimePatterns[] = {{"D.M.Y h:m:s.f", true},
                                         {"Y-M-D h:m:s.f", true},
                                         {"YYYYMMDDhhmmss", false},
                                         {"YYYYMMDD", false},
                                         {"h:m:s.f", true}};

// The first pattern that matches gives the result; undef when none does.
template <size_t N>
bool ParseFirst(ZenItem& result, const char* text, const Pattern (&patterns)[N]) {
  GDateTime value;
  for (const Pattern& pattern : patterns) {
    if (value.ParsePattern(text, pattern.text, pattern.lenient)) {
      result.SetDateTimeCopy(value);
      return true;
    }
  }
  result.SetUndef();
  return true;
}

bool LenientArgument(const PositionalArguments& arguments) {
  return arguments.Count() > 2 && arguments[2].GetBool();
}

}  // namespace

bool ParseDate(ZenItem& result, const PositionalArguments& arguments) {
  return ParseFirst(result, arguments[0].GetString(), kDatePatterns);
}

bool ParseTime(ZenItem& result, const PositionalArguments& arguments) {
  return ParseFirst(result, arguments[0].GetString(), kTimePatterns);
}

bool ParseDateTime(ZenItem& result, const PositionalArguments& arguments) {
  return ParseFirst(result, arguments[0].GetString(), kDateTimePatterns);
}

// The caller's pattern is strict unless the call asks for lenient reading.
bool ParseWithPattern(ZenItem& result, const PositionalArguments& arguments) {
  GDateTime value;
  if (value.ParsePattern(arguments[0].GetString(), arguments[1].GetString(), LenientArgument(arguments))) {
    result.SetDateTimeCopy(value);
  } else {
    result.SetUndef();
  }
  return true;
}

// Each element's text in turn is the pattern; the first match wins.
bool ParseWithPatterns(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& patterns = arguments[1];
  const bool lenient = LenientArgument(arguments);
  GDateTime value;
  for (int i = 0, count = patterns.GetListCount(); i < count; ++i) {
    const refptr<ZenItem> pattern = patterns.GetListItem(i);
    if (pattern && value.ParsePattern(arguments[0].GetString(), pattern->GetString(), lenient)) {
      result.SetDateTimeCopy(value);
      return true;
    }
  }
  result.SetUndef();
  return true;
}

}  // namespace dates
