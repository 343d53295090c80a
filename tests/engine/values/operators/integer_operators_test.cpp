// Shifts, bitwise and logical operators: 32-bit integers, bools, and texts
// cut or combined as sets of bytes.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/values/operators/operator_table.h"

namespace {

using namespace operand;

// Checks the operators that work on truncated 32-bit integers, on bools and on the bytes of texts,
// one table row per case. A shift moves bits in a number but cuts bytes off a text: << from the
// front, >> from the end. The bitwise operators treat texts as sets of bytes, and the logical ones
// accept nothing but bools. A pair of types that does not fit leaves the left operand in the
// result, together with a message naming both types.
TEST(ShiftOperators, IntegersAndTexts) {
  // For numbers only the low five bits of the count matter: 33 acts as 1, 40 as 8 and -1 as 31, so
  // 256 >> 40 is 256 >> 8, which is 1. NaN becomes -2147483648, whose single set bit leaves at the
  // top when shifted by 1, giving 0. A text count is not reduced like this: 40 empties 'abc' in
  // both directions. A count of -1 empties it with << but leaves it whole with >>.
  const Row rows[] = {
      {"1 << 3", zenop::ShiftLeft, Num(1), Num(3), "number:8", 0, ""},
      {"1 << 33 counts modulo 32", zenop::ShiftLeft, Num(1), Num(33), "number:2", 0, ""},
      {"1 << 40", zenop::ShiftLeft, Num(1), Num(40), "number:256", 0, ""},
      {"1 << -1 is a shift by 31", zenop::ShiftLeft, Num(1), Num(-1), "number:-2147483648", 0, ""},
      {"bits leave at the top", zenop::ShiftLeft, Num(3), Num(31), "number:-2147483648", 0, ""},
      {"a negative number", zenop::ShiftLeft, Num(-1), Num(4), "number:-16", 0, ""},
      {"the operands are truncated", zenop::ShiftLeft, Num(2.9, 1), Num(1.9, 1), "number:4", 0, ""},
      {"NaN reads as the smallest integer", zenop::ShiftLeft, Num(NAN), Num(1), "number:0", 0, ""},
      {"-16 >> 2 keeps the sign", zenop::ShiftRight, Num(-16), Num(2), "number:-4", 0, ""},
      {"-1 >> 40", zenop::ShiftRight, Num(-1), Num(40), "number:-1", 0, ""},
      {"256 >> 40", zenop::ShiftRight, Num(256), Num(40), "number:1", 0, ""},
      {"5 >> -1 is a shift by 31", zenop::ShiftRight, Num(5), Num(-1), "number:0", 0, ""},
      {"'abc' << 1", zenop::ShiftLeft, Str("abc"), Num(1), "string:bc", 0, ""},
      {"'abc' << 0", zenop::ShiftLeft, Str("abc"), Num(0), "string:abc", 0, ""},
      {"'abc' << 3", zenop::ShiftLeft, Str("abc"), Num(3), "string:", 0, ""},
      {"'abc' << 40", zenop::ShiftLeft, Str("abc"), Num(40), "string:", 0, ""},
      {"'abc' << -1", zenop::ShiftLeft, Str("abc"), Num(-1), "string:", 0, ""},
      {"'abc' >> 1", zenop::ShiftRight, Str("abc"), Num(1), "string:ab", 0, ""},
      {"'abc' >> 3", zenop::ShiftRight, Str("abc"), Num(3), "string:", 0, ""},
      {"'abc' >> 40", zenop::ShiftRight, Str("abc"), Num(40), "string:", 0, ""},
      {"'abc' >> -1", zenop::ShiftRight, Str("abc"), Num(-1), "string:abc", 0, ""},
      {"'abc' << NaN", zenop::ShiftLeft, Str("abc"), Num(NAN), "string:", 0, ""},
      {"number << string", zenop::ShiftLeft, Num(1), Str("1"), "number:1", 0, "Cannot left-shift number with string"},
      {"string << string", zenop::ShiftLeft, Str("a"), Str("1"), "string:a", 0,
       "Cannot left-shift string with string"},
      {"list >> number", zenop::ShiftRight, List({}), Num(1), "list:()", 0, "Cannot right-shift list with number"},
      {"undef >> number", zenop::ShiftRight, None(), Num(1), "none", 0, "Cannot right-shift undef with number"},
  };
  for (const Row& row : rows) CheckRow(row);
}

// For texts, & keeps the left bytes that also occur on the right, in left order and with repeats.
// The | operator appends the right bytes that the left lacks, repeats included: 'ab' | 'bcc' is
// 'ab' plus 'cc'. The ^ operator joins the bytes found on one side only, left ones first: 'abc' ^
// 'bcd' is 'a' plus 'd'.
TEST(BitwiseOperators, BoolsIntegersAndSetsOfCharacters) {
  // Both numbers are truncated before the bits are combined: 2.5 | 1.5 is 2 | 1, which is 3.
  // ANDing with -1, where all bits are set, shows the integer that 1e10 was read as. Two bools
  // give a bool, but a bool and a number do not mix in either order.
  const Row rows[] = {
      {"6 & 3", zenop::BitAnd, Num(6), Num(3), "number:2", 0, ""},
      {"6 | 3", zenop::BitOr, Num(6), Num(3), "number:7", 0, ""},
      {"6 ^ 3", zenop::BitXor, Num(6), Num(3), "number:5", 0, ""},
      {"-1 & 255", zenop::BitAnd, Num(-1), Num(255), "number:255", 0, ""},
      {"2.5 | 0.5 on truncated operands", zenop::BitOr, Num(2.5, 1), Num(1.5, 1), "number:3", 0, ""},
      {"1e10 & -1: out of range reads as the smallest integer", zenop::BitAnd, Num(1e10), Num(-1),
       "number:-2147483648", 0, ""},
      {"true & false", zenop::BitAnd, Bool(true), Bool(false), "bool:false", 0, ""},
      {"true & true", zenop::BitAnd, Bool(true), Bool(true), "bool:true", 0, ""},
      {"false | true", zenop::BitOr, Bool(false), Bool(true), "bool:true", 0, ""},
      {"false | false", zenop::BitOr, Bool(false), Bool(false), "bool:false", 0, ""},
      {"true ^ true", zenop::BitXor, Bool(true), Bool(true), "bool:false", 0, ""},
      {"true ^ false", zenop::BitXor, Bool(true), Bool(false), "bool:true", 0, ""},
      {"'abcd' & 'bdx'", zenop::BitAnd, Str("abcd"), Str("bdx"), "string:bd", 0, ""},
      {"repeats of the left stay", zenop::BitAnd, Str("abba"), Str("b"), "string:bb", 0, ""},
      {"'ab' | 'bcc'", zenop::BitOr, Str("ab"), Str("bcc"), "string:abcc", 0, ""},
      {"'abc' ^ 'bcd'", zenop::BitXor, Str("abc"), Str("bcd"), "string:ad", 0, ""},
      {"bytes above 127", zenop::BitAnd, Str("\xE4x\xFF"), Str("\xFF\xE4"), "string:\xE4\xFF", 0, ""},
      {"case counts", zenop::BitXor, Str("aA"), Str("a"), "string:A", 0, ""},
      {"1 & true", zenop::BitAnd, Num(1), Bool(true), "number:1", 0, "Cannot bitwise-and number with bool"},
      {"true | 1", zenop::BitOr, Bool(true), Num(1), "bool:true", 0, "Cannot bitwise-or bool with number"},
      {"'a' ^ 1", zenop::BitXor, Str("a"), Num(1), "string:a", 0, "Cannot bitwise-xor string with number"},
      {"list & list", zenop::BitAnd, List({}), List({}), "list:()", 0, "Cannot bitwise-and list with list"},
      {"undef | undef", zenop::BitOr, None(), None(), "none", 0, "Cannot bitwise-or undef with undef"},
  };
  for (const Row& row : rows) CheckRow(row);
}

TEST(LogicalOperators, BoolsOnly) {
  // There is no notion of a true number or text: 1 AND true is refused. The right operand's type
  // counts even when the left one would settle the answer, so true OR 'x' is an error and not
  // simply true. With undef on the left, the result has no value to keep.
  const Row rows[] = {
      {"true AND true", zenop::LogicalAnd, Bool(true), Bool(true), "bool:true", 0, ""},
      {"true AND false", zenop::LogicalAnd, Bool(true), Bool(false), "bool:false", 0, ""},
      {"false OR true", zenop::LogicalOr, Bool(false), Bool(true), "bool:true", 0, ""},
      {"false OR false", zenop::LogicalOr, Bool(false), Bool(false), "bool:false", 0, ""},
      {"1 AND true", zenop::LogicalAnd, Num(1), Bool(true), "number:1", 0,
       "Cannot do logical-and between number and bool"},
      {"true OR 'x'", zenop::LogicalOr, Bool(true), Str("x"), "bool:true", 0,
       "Cannot do logical-or between bool and string"},
      {"undef OR true", zenop::LogicalOr, None(), Bool(true), "none", 0,
       "Cannot do logical-or between undef and bool"},
  };
  for (const Row& row : rows) CheckRow(row);
}

}  // namespace
