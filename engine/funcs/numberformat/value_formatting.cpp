// format: a text padded and cut, a number at a width and a number of
// decimals, a datetime by a pattern. Numbers print in the C form whatever
// the process locale.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "engine/foundation/time/gdatetime.h"
#include "engine/funcs/numberformat/number_format_handlers.h"
#include "engine/funcs/numbers/half_away_rounding.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/numbers/number_text.h"

namespace numberformat {
namespace {

// Blanks before the text for a width of 0 or more, after it for a negative
// one; the width never cuts.
void SetPadded(ZenItem& result, std::string_view text, int width) {
  const size_t wanted = static_cast<size_t>(width < 0 ? -static_cast<long>(width) : width);
  if (text.size() >= wanted) {
    result.SetString(text.data(), static_cast<int>(text.size()));
    return;
  }
  std::string padded;
  padded.reserve(wanted);
  if (width >= 0) padded.append(wanted - text.size(), ' ');
  padded.append(text);
  if (width < 0) padded.append(wanted - text.size(), ' ');
  result.SetString(padded.data(), static_cast<int>(padded.size()));
}

// Half away from zero at `decimals`; a value too large to have a fraction
// at that scale stays as it is (rather than becoming infinite).
double RoundedAt(double x, int decimals) {
  const double factor = std::pow(10.0, decimals);
  if (!(std::fabs(x) * factor < kExactIntegerLimit)) return x;
  return HalfAwayCount(std::fabs(x), factor) * (x < 0 ? -1 : 1) * std::pow(10.0, -decimals);
}

}  // namespace

// A max of 0 or more cuts the padded text to that many bytes.
bool FormatText(ZenItem& result, const PositionalArguments& arguments) {
  const int width = CheckedWidth(arguments[1]);
  const int max = arguments.Count() > 2 ? ToInt32(arguments[2].GetNumber()) : -1;
  SetPadded(result, arguments[0].GetString(), width);
  if (max >= 0 && max < static_cast<int>(std::char_traits<char>::length(result.GetString()))) {
    const std::string cut(result.GetString(), static_cast<size_t>(max));
    result.SetString(cut.data(), max);
  }
  return true;
}

// The decimals default to the number's precision; either way 0 to 16.
bool FormatNumber(ZenItem& result, const PositionalArguments& arguments) {
  const double x = arguments[0].GetNumber();
  const int width = CheckedWidth(arguments[1]);
  const int wanted = arguments.Count() > 2 ? ToInt32(arguments[2].GetNumber()) : arguments[0].GetPrecision();
  const int decimals = std::clamp(wanted, 0, 16);
  char digits[kNumberTextSize];
  const auto printed = std::to_chars(digits, digits + sizeof digits, RoundedAt(x, decimals), std::chars_format::fixed,
                                     decimals);
  SetPadded(result, std::string_view(digits, printed.ptr - digits), width);
  return true;
}

// Without a pattern, the application's "dateformat", else the default form;
// a value with neither date nor time gives undef.
bool FormatDateTime(ZenItem& result, const PositionalArguments& arguments) {
  const GDateTime& date = *arguments[0].GetDateTime();
  GStr pattern;
  if (arguments.Count() > 1) {
    pattern = arguments[1].GetString();
  } else if (ValuesThread* thread = CurrentValuesThread()) {
    if (ValuesRequest* request = thread->GetRequest()) pattern = request->GetParam("dateformat");
  }
  if (!date.HasDate() && !date.HasTime()) {
    result.SetUndef();
    return true;
  }
  const bool with_pattern = arguments.Count() > 1 || !pattern.IsEmpty();
  const GStr text = date.Format(with_pattern ? pattern.c_str() : nullptr);
  result.SetString(text.c_str(), text.GetLength());
  return true;
}

}  // namespace numberformat
