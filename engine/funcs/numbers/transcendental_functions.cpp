// Powers, roots, logarithms, trigonometry and the constants e and pi, each
// with 15 decimals; undef outside a function's domain.
#include <cmath>

#include "engine/funcs/numbers/number_handlers.h"
#include "engine/values/numbers/number_text.h"

namespace numbers {
namespace {

constexpr int kDecimals = 15;

bool Answer(ZenItem& result, double value) {
  result.SetNumber(value, kDecimals);
  return true;
}

// Undef when the result is not finite (a domain or pole error).
bool FiniteOrUndef(ZenItem& result, double value) {
  if (!std::isfinite(value)) {
    result.SetUndef();
    return true;
  }
  return Answer(result, value);
}

double First(const PositionalArguments& arguments) { return arguments[0].GetNumber(); }

}  // namespace

bool Sqrt(ZenItem& result, const PositionalArguments& arguments) {
  const double x = First(arguments);
  if (!(x >= 0)) {
    result.SetUndef();
    return true;
  }
  return Answer(result, std::sqrt(x));
}

// No range test: an overflow gives an infinite number.
bool Exp(ZenItem& result, const PositionalArguments& arguments) { return Answer(result, std::exp(First(arguments))); }

bool Ln(ZenItem& result, const PositionalArguments& arguments) {
  const double x = First(arguments);
  if (!(x > 0)) {
    result.SetUndef();
    return true;
  }
  return Answer(result, std::log(x));
}

// The base (10 by default) is truncated to an integer and not tested: base 1
// gives an infinite number.
bool Log(ZenItem& result, const PositionalArguments& arguments) {
  const double x = First(arguments);
  const int base = arguments.Count() > 1 ? ToInt32(arguments[1].GetNumber()) : 10;
  if (!(x > 0)) {
    result.SetUndef();
    return true;
  }
  return Answer(result, std::log(x) / std::log(static_cast<double>(base)));
}

// No range test.
bool Pow(ZenItem& result, const PositionalArguments& arguments) {
  return Answer(result, std::pow(First(arguments), arguments[1].GetNumber()));
}

bool Fmod(ZenItem& result, const PositionalArguments& arguments) {
  return FiniteOrUndef(result, std::fmod(First(arguments), arguments[1].GetNumber()));
}

bool Sin(ZenItem& result, const PositionalArguments& arguments) { return FiniteOrUndef(result, std::sin(First(arguments))); }
bool Cos(ZenItem& result, const PositionalArguments& arguments) { return FiniteOrUndef(result, std::cos(First(arguments))); }
bool Tan(ZenItem& result, const PositionalArguments& arguments) { return FiniteOrUndef(result, std::tan(First(arguments))); }
bool Asin(ZenItem& result, const PositionalArguments& arguments) {
  return FiniteOrUndef(result, std::asin(First(arguments)));
}
bool Acos(ZenItem& result, const PositionalArguments& arguments) {
  return FiniteOrUndef(result, std::acos(First(arguments)));
}
bool Atan(ZenItem& result, const PositionalArguments& arguments) {
  return FiniteOrUndef(result, std::atan(First(arguments)));
}

bool E(ZenItem& result, const PositionalArguments&) { return Answer(result, 2.718281828459045); }
bool Pi(ZenItem& result, const PositionalArguments&) { return Answer(result, 3.141592653589793); }

}  // namespace numbers
