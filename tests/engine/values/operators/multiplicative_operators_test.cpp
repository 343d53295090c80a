// '*', '/' and '%': products and repetitions, the limit on repetitions, and
// the integer rules of the modulus.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/engine/values/operators/operator_table.h"

namespace {

using namespace operand;

// Checks multiplication, division and modulus through table rows of two operands and the expected
// text, precision and message. With a number on the left, * gives a product; with a text, list,
// binary or regexp on the left, it repeats that operand, up to a size limit. Division works on
// numbers as they are, while modulus first truncates both to 32-bit integers. Every refusal,
// whether for types, size or a zero divisor, leaves the left operand as the result and records a
// message.
TEST(MultiplyOperator, ProductsAndRepetitions) {
  // Precisions add up, 1 + 2 = 3, but 9 + 9 stops at 16. A repetition count is truncated to a
  // 32-bit integer, so 2.9 repeats twice; NaN and 1e10 become the smallest integer, which is
  // negative and so counts as 0. Only the left operand can be repeated: 3 * 'x' is refused. A
  // regexp repeats its pattern, not its flags.
  const Row rows[] = {
      {"1.5 * 2.25: the sum of the precisions", zenop::Multiply, Num(1.5, 1), Num(2.25, 2), "number:3.375", 3, ""},
      {"the precision stops at 16", zenop::Multiply, Num(1.5, 9), Num(2, 9), "number:3.0000000000000000", 16, ""},
      {"'x' * 3", zenop::Multiply, Str("x"), Num(3), "string:xxx", 0, ""},
      {"a count is truncated", zenop::Multiply, Str("ab"), Num(2.9, 1), "string:abab", 0, ""},
      {"'ab' * 0", zenop::Multiply, Str("ab"), Num(0), "string:", 0, ""},
      {"a negative count counts as 0", zenop::Multiply, Str("ab"), Num(-2), "string:", 0, ""},
      {"a count beyond 32 bits reads as the smallest integer: 0", zenop::Multiply, Str("ab"), Num(1e10), "string:",
       0, ""},
      {"a NaN count: 0", zenop::Multiply, Str("ab"), Num(NAN), "string:", 0, ""},
      {"[1] * 3", zenop::Multiply, List({{nullptr, Num(1)}}), Num(3), "list:((number)1, (number)1, (number)1)", 0,
       ""},
      {"names are repeated too", zenop::Multiply, List({{"a", Num(1)}, {nullptr, Str("x")}}), Num(2),
       "list:(a => (number)1, (string)x, a => (number)1, (string)x)", 0, ""},
      {"[1] * 0", zenop::Multiply, List({{nullptr, Num(1)}}), Num(0), "list:()", 0, ""},
      {"binary * 2", zenop::Multiply, Bin(std::string("a\0", 2)), Num(2), "binary:61006100", 0, ""},
      {"binary * 0", zenop::Multiply, Bin("ab"), Num(0), "binary:", 0, ""},
      {"regexp * 2 keeps the flags", zenop::Multiply, Rx("ab", "i"), Num(2), "regexp:~/abab/i", 0, ""},
      {"number * string", zenop::Multiply, Num(3), Str("x"), "number:3", 0, "Cannot multiply number with string"},
      {"string * string", zenop::Multiply, Str("x"), Str("3"), "string:x", 0, "Cannot multiply string with string"},
      {"date * number", zenop::Multiply, Date("2024-01-01"), Num(2), "datetime:2024-01-01", kAnyPrecision,
       "Cannot multiply datetime with number"},
      {"hash * number", zenop::Multiply, Hash({}), Num(2), "hash{}", 0, "Cannot multiply hash with number"},
      {"bool * number", zenop::Multiply, Bool(true), Num(2), "bool:true", 0, "Cannot multiply bool with number"},
      {"undef * number", zenop::Multiply, None(), Num(2), "none", 0, "Cannot multiply undef with number"},
  };
  for (const Row& row : rows) CheckRow(row);
}

// A repetition may not build more than kMaxRepeatResultBytes: the result
// stays the left operand, with "result too large".
TEST(MultiplyOperator, RepetitionsBeyondTheLimitAreRefused) {
  const std::string kilobyte(1024, 'k');
  // The limit has to be a multiple of 1024. Otherwise this many kilobytes would fall short of it,
  // and the exact size check below would fail.
  const int at_limit = static_cast<int>(zenop::kMaxRepeatResultBytes / 1024);
  {
    // A result of exactly the limit is still allowed. This case stands outside the table because
    // it checks the size of the text, not its content.
    const ZenItem text = Str(kilobyte.c_str());
    ZenItem result(text);
    zenop::Multiply(result, text, Num(at_limit));
    EXPECT_EQ(MessageOf(result), "");
    EXPECT_EQ(std::string(result.GetString()).size(), static_cast<size_t>(zenop::kMaxRepeatResultBytes));
  }
  const std::string too_large = zenop::kResultTooLarge;
  const std::string kilobyte_shown = "string:" + kilobyte;
  // The size of the result decides, not the count: 'ab' times 40000000 would be 80000000 bytes and
  // is refused, while an empty operand takes even 2147483647 repetitions, since nothing times any
  // count is still nothing. The first row goes over by a single kilobyte.
  const Row rows[] = {
      {"a text one repetition above", zenop::Multiply, Str(kilobyte.c_str()), Num(at_limit + 1), kilobyte_shown, 0,
       too_large},
      {"'-' * the largest count", zenop::Multiply, Str("-"), Num(2147483647), "string:-", 0, too_large},
      {"a binary above", zenop::Multiply, Bin("ab"), Num(40000000), "binary:6162", 0, too_large},
      {"a list above", zenop::Multiply, List({{nullptr, Num(1)}}), Num(2147483647), "list:((number)1)", 0,
       too_large},
      {"a pattern above", zenop::Multiply, Rx("ab"), Num(40000000), "regexp:~/ab/", 0, too_large},
      {"an empty text any number of times", zenop::Multiply, Str(""), Num(2147483647), "string:", 0, ""},
      {"an empty list any number of times", zenop::Multiply, List({}), Num(2147483647), "list:()", 0, ""},
      {"an empty binary any number of times", zenop::Multiply, Bin(""), Num(2147483647), "binary:", 0, ""},
      {"an empty pattern any number of times", zenop::Multiply, Rx(""), Num(2147483647), "regexp:~//", 0, ""},
  };
  for (const Row& row : rows) CheckRow(row);
}

TEST(DivideOperator, NumbersOnly) {
  // A quotient has precision 9 whatever its operands had, so 7 / 2 shows 3.500000000 although they
  // came with 2 and 5. Negative zero is caught as a zero divisor too. A refused division keeps the
  // left operand's own precision, here 0.
  const Row rows[] = {
      {"1 / 3 with precision 9", zenop::Divide, Num(1), Num(3), "number:0.333333333", 9, ""},
      {"7 / 2", zenop::Divide, Num(7, 2), Num(2, 5), "number:3.500000000", 9, ""},
      {"5 / 0", zenop::Divide, Num(5), Num(0), "number:5", 0, "Division by zero"},
      {"5 / -0", zenop::Divide, Num(5), Num(-0.0), "number:5", 0, "Division by zero"},
      {"string / number", zenop::Divide, Str("6"), Num(2), "string:6", 0, "Cannot divide string with number"},
      {"number / bool", zenop::Divide, Num(6), Bool(true), "number:6", 0, "Cannot divide number with bool"},
  };
  for (const Row& row : rows) CheckRow(row);
}

TEST(ModulusOperator, TheRemainderHasTheSignOfTheDivisor) {
  // The remainder of C++ takes the sign of the dividend, so the expected values equal that
  // remainder plus the divisor when the signs differ: -7 % 3 is -1 + 3 = 2, and 7 % -3 is 1 - 3 =
  // -2. Truncation comes before the zero test, so 0.5 and -0.9 both count as zero. NaN % 3 is
  // -2147483648 % 3, that is -2 + 3 = 1. The smallest integer % -1 needs its own row because the
  // quotient 2147483648 does not fit 32 bits, which leaves the plain C++ operation undefined.
  const Row rows[] = {
      {"7 % 3", zenop::Modulus, Num(7), Num(3), "number:1", 0, ""},
      {"-7 % 3", zenop::Modulus, Num(-7), Num(3), "number:2", 0, ""},
      {"7 % -3", zenop::Modulus, Num(7), Num(-3), "number:-2", 0, ""},
      {"-7 % -3", zenop::Modulus, Num(-7), Num(-3), "number:-1", 0, ""},
      {"6 % 3", zenop::Modulus, Num(6), Num(3), "number:0", 0, ""},
      {"operands are truncated", zenop::Modulus, Num(7.9, 1), Num(3.9, 1), "number:1", 0, ""},
      {"5 % 0.5", zenop::Modulus, Num(5), Num(0.5, 1), "number:5", 0, "Modulus by zero"},
      {"5 % -0.9", zenop::Modulus, Num(5), Num(-0.9, 1), "number:5", 0, "Modulus by zero"},
      {"5 % 0", zenop::Modulus, Num(5), Num(0), "number:5", 0, "Modulus by zero"},
      {"the smallest integer % -1", zenop::Modulus, Num(-2147483648.0), Num(-1), "number:0", 0, ""},
      {"the smallest integer % 1", zenop::Modulus, Num(-2147483648.0), Num(1), "number:0", 0, ""},
      {"NaN % 3: the smallest integer's remainder", zenop::Modulus, Num(NAN), Num(3), "number:1", 0, ""},
      {"7 % NaN: divided by the smallest integer", zenop::Modulus, Num(7), Num(NAN), "number:-2147483641", 0, ""},
      {"1e10 % 7: out of range reads as the smallest integer", zenop::Modulus, Num(1e10), Num(7), "number:5", 0, ""},
      {"-1 % the smallest integer", zenop::Modulus, Num(-1), Num(-2147483648.0), "number:-1", 0, ""},
      {"string % number", zenop::Modulus, Str("7"), Num(3), "string:7", 0, "Cannot mod string with number"},
      {"number % undef", zenop::Modulus, Num(7), None(), "number:7", 0, "Cannot mod number with undef"},
  };
  for (const Row& row : rows) CheckRow(row);
}

}  // namespace
