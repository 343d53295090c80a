// '+' and '-' for every pair of types that has a meaning, and "+=" / "-=" on
// undefined variables.
#include <gtest/gtest.h>

#include <memory>

#include "engine/foundation/errors/gfatalexc.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/values/operators/operator_table.h"

namespace {

using namespace operand;

// A row gives a title, the operator, the two operands, then the expected result as type and text,
// its precision and the error message, empty when the pair has a meaning. For a refused pair the
// expected result is the left operand, unchanged.
TEST(AddOperator, EveryPairWithAMeaning) {
  // Lists and hashes merge differently. In a list, "A" replaces the element named "a" at its old
  // place and under its old name, while unnamed elements are appended even if equal ones exist. In
  // a hash, "a" and "A" are two keys. The date rows cross the leap day: noon on 28 February 2024
  // plus 1.5 days is midnight on 1 March. Binaries are shown as hex, so the zero byte stays
  // visible.
  const Row rows[] = {
      {"1.5 + 2.25: the larger precision", Plus, Num(1.5, 1), Num(2.25, 2), "number:3.75", 2, ""},
      {"1 + 2.5", Plus, Num(1, 0), Num(2.5, 1), "number:3.5", 1, ""},
      {"'ab' + 'cd'", Plus, Str("ab"), Str("cd"), "string:abcd", 0, ""},
      {"'' + ''", Plus, Str(""), Str(""), "string:", 0, ""},
      {"date + 1 is the next day", Plus, Date("2024-02-28 12:00:00"), Num(1), "datetime:2024-02-29 12:00:00",
       kAnyPrecision, ""},
      {"date + 1.5 days", Plus, Date("2024-02-28 12:00:00"), Num(1.5, 1), "datetime:2024-03-01 00:00:00",
       kAnyPrecision, ""},
      {"a list's names are replaced, without regard to case", Plus, List({{"a", Num(1)}, {"b", Num(2)}}),
       List({{"A", Num(3)}}), "list:(a => (number)3, b => (number)2)", 0, ""},
      {"[1] + [1] has two elements", Plus, List({{nullptr, Num(1)}}), List({{nullptr, Num(1)}}),
       "list:((number)1, (number)1)", 0, ""},
      {"unnamed and new names are appended", Plus, List({{"a", Num(1)}}), List({{nullptr, Num(2)}, {"c", Num(3)}}),
       "list:(a => (number)1, (number)2, c => (number)3)", 0, ""},
      {"binaries join", Plus, Bin("ab"), Bin(std::string("\0c", 2)), "binary:61620063", 0, ""},
      {"an empty binary adds nothing", Plus, Bin("ab"), Bin(""), "binary:6162", 0, ""},
      {"an empty binary on the left", Plus, Bin(""), Bin("c"), "binary:63", 0, ""},
      {"hashes merge, the right's keys replace", Plus, Hash({{"a", Num(1)}, {"b", Num(2)}}),
       Hash({{"b", Num(3)}, {"c", Num(4)}}), "hash{a => (number)1, b => (number)3, c => (number)4}", 0, ""},
      {"hash keys are exact", Plus, Hash({{"a", Num(1)}}), Hash({{"A", Num(2)}}),
       "hash{a => (number)1, A => (number)2}", 0, ""},
      {"regexp + text", Plus, Rx("a+", "i"), Str("b."), "regexp:~/a+b./i", 0, ""},
      {"regexp + regexp keeps the left flags", Plus, Rx("a", "i"), Rx("b", "g"), "regexp:~/ab/i", 0, ""},
      {"number + string", Plus, Num(1), Str("1"), "number:1", 0, "Cannot add number and string"},
      {"string + number", Plus, Str("a"), Num(1), "string:a", 0, "Cannot add string and number"},
      {"undef + number", Plus, None(), Num(5), "none", 0, "Cannot add undef and number"},
      {"undef value + number", Plus, Undef(), Num(5), "undef:", 0, "Cannot add undef and number"},
      {"bool + bool", Plus, Bool(true), Bool(true), "bool:true", 0, "Cannot add bool and bool"},
      {"date + date", Plus, Date("2024-01-01"), Date("2024-01-02"), "datetime:2024-01-01", kAnyPrecision,
       "Cannot add datetime and datetime"},
      {"number + date", Plus, Num(1), Date("2024-01-02"), "number:1", 0, "Cannot add number and datetime"},
      {"list + number", Plus, List({}), Num(1), "list:()", 0, "Cannot add list and number"},
      {"string + regexp", Plus, Str("a"), Rx("b"), "string:a", 0, "Cannot add string and regexp"},
  };
  for (const Row& row : rows) CheckRow(row);
}

// Subtraction from a list or hash goes by value, and a right operand that matches nothing leaves
// the left as it was, without an error. This is why a list minus a string is accepted here
// although a list plus a number is refused.
TEST(SubtractOperator, EveryPairWithAMeaning) {
  // One element goes for each value on the right: [1, 2, 2] - [2] keeps the second 2. Names and
  // keys of the right operand play no part, so {a => 1} - {b => 1} is empty. A difference of dates
  // is in days with nine decimals: one second is 1 / 86400, printed as 0.000011574.
  const Row rows[] = {
      {"5.25 - 1.5", Minus, Num(5.25, 2), Num(1.5, 1), "number:3.75", 2, ""},
      {"'abcabc' - 'bc' removes the first only", Minus, Str("abcabc"), Str("bc"), "string:aabc", 0, ""},
      {"a text that does not occur", Minus, Str("abc"), Str("x"), "string:abc", 0, ""},
      {"the empty text", Minus, Str("abc"), Str(""), "string:abc", 0, ""},
      {"date - 1 is the day before", Minus, Date("2024-03-01 06:00:00"), Num(1), "datetime:2024-02-29 06:00:00",
       kAnyPrecision, ""},
      {"date - date one and a half days earlier", Minus, Date("2024-03-02 12:00:00"), Date("2024-03-01"),
       "number:1.500000000", 9, ""},
      {"date - a later date", Minus, Date("2024-03-01"), Date("2024-03-02 12:00:00"), "number:-1.500000000", 9, ""},
      {"one second in days", Minus, Date("2024-03-01 00:00:01"), Date("2024-03-01"), "number:0.000011574", 9, ""},
      {"[1, 2, 2] - [2] removes one", Minus, List({{nullptr, Num(1)}, {nullptr, Num(2)}, {nullptr, Num(2)}}),
       List({{nullptr, Num(2)}}), "list:((number)1, (number)2)", 0, ""},
      {"[1, 2, 2] - 2", Minus, List({{nullptr, Num(1)}, {nullptr, Num(2)}, {nullptr, Num(2)}}), Num(2),
       "list:((number)1, (number)2)", 0, ""},
      {"values equal whatever the precision", Minus, List({{"a", Num(1)}}), Num(1, 5), "list:()", 0, ""},
      {"a list - a hash removes its values", Minus,
       List({{nullptr, Num(1)}, {nullptr, Num(2)}, {nullptr, Num(3)}}), Hash({{"x", Num(2)}, {"y", Num(3)}}),
       "list:((number)1)", 0, ""},
      {"a list - undef", Minus, List({{nullptr, Num(1)}, {nullptr, Undef()}}), Undef(), "list:((number)1)", 0, ""},
      {"a list - a value it lacks", Minus, List({{nullptr, Num(1)}}), Str("1"), "list:((number)1)", 0, ""},
      {"{a => 1} - {b => 1}: values are compared", Minus, Hash({{"a", Num(1)}}), Hash({{"b", Num(1)}}), "hash{}", 0,
       ""},
      {"a hash - a value", Minus, Hash({{"a", Num(1)}, {"b", Num(2)}}), Num(2), "hash{a => (number)1}", 0, ""},
      {"a hash - a list removes the first equal entry", Minus,
       Hash({{"a", Num(1)}, {"b", Num(2)}, {"c", Num(1)}}), List({{nullptr, Num(1)}}),
       "hash{b => (number)2, c => (number)1}", 0, ""},
      {"string - number", Minus, Str("a"), Num(1), "string:a", 0, "Cannot subtract string and number"},
      {"number - string", Minus, Num(1), Str("a"), "number:1", 0, "Cannot subtract number and string"},
      {"date - string", Minus, Date("2024-01-01"), Str("a"), "datetime:2024-01-01", kAnyPrecision,
       "Cannot subtract datetime and string"},
      {"binary - binary", Minus, Bin("ab"), Bin("b"), "binary:6162", 0, "Cannot subtract binary and binary"},
      {"regexp - string", Minus, Rx("ab"), Str("b"), "regexp:~/ab/", 0, "Cannot subtract regexp and string"},
      {"undef - number", Minus, None(), Num(1), "none", 0, "Cannot subtract undef and number"},
  };
  for (const Row& row : rows) CheckRow(row);
}

// "n += x" and "n -= x" on a variable without value (or undef) start from the
// empty value of x's type; "+" and "-" do not.
TEST(AssigningAddAndSubtract, AnUndefinedLeftStartsEmpty) {
  // Both forms of "undefined" must behave alike: a holder with no value at all and one holding an
  // undef value. The error messages call both undef, but Show tells them apart, so the expected
  // text of a refused row is computed from the operand and not written out.
  for (const ZenItem& undefined : {None(), Undef()}) {
    // A number, string, list or hash on the right supplies an empty start for both operators, so
    // "n -= 5" is 0 - 5 = -5 and "n -= 'x'" is the empty string. A binary does so for += but not
    // for -=. The last two rows repeat the number case with the plain operators, which must still
    // refuse it.
    const Row rows[] = {
        {"n += 5", PlusAssign, undefined, Num(5), "number:5", 0, ""},
        {"n += 2.5 keeps the right's precision", PlusAssign, undefined, Num(2.5, 1), "number:2.5", 1, ""},
        {"n += 'x'", PlusAssign, undefined, Str("x"), "string:x", 0, ""},
        {"n += [1]", PlusAssign, undefined, List({{nullptr, Num(1)}}), "list:((number)1)", 0, ""},
        {"n += {a => 1}", PlusAssign, undefined, Hash({{"a", Num(1)}}), "hash{a => (number)1}", 0, ""},
        {"n += binary", PlusAssign, undefined, Bin("ab"), "binary:6162", 0, ""},
        {"n += true", PlusAssign, undefined, Bool(true), Show(undefined), 0, "Cannot add undef and bool"},
        {"n += date", PlusAssign, undefined, Date("2024-01-01"), Show(undefined), 0, "Cannot add undef and datetime"},
        {"n += regexp", PlusAssign, undefined, Rx("a"), Show(undefined), 0, "Cannot add undef and regexp"},
        {"n += undef", PlusAssign, undefined, Undef(), Show(undefined), 0, "Cannot add undef and undef"},
        {"n -= 5", MinusAssign, undefined, Num(5), "number:-5", 0, ""},
        {"n -= 'x'", MinusAssign, undefined, Str("x"), "string:", 0, ""},
        {"n -= [1]", MinusAssign, undefined, List({{nullptr, Num(1)}}), "list:()", 0, ""},
        {"n -= {a => 1}", MinusAssign, undefined, Hash({{"a", Num(1)}}), "hash{}", 0, ""},
        {"n -= binary has no empty binary", MinusAssign, undefined, Bin("ab"), Show(undefined), 0,
         "Cannot subtract undef and binary"},
        {"n -= true", MinusAssign, undefined, Bool(true), Show(undefined), 0, "Cannot subtract undef and bool"},
        {"n + 5 without the flag", Plus, undefined, Num(5), Show(undefined), 0, "Cannot add undef and number"},
        {"n - 5 without the flag", Minus, undefined, Num(5), Show(undefined), 0, "Cannot subtract undef and number"},
    };
    for (const Row& row : rows) CheckRow(row);
  }
}

TEST(AssigningAddAndSubtract, ADefinedLeftIsUsedAsItIs) {
  // With a value on the left the assigning forms follow the same rules as '+' and '-'; in
  // particular they do not convert, so 'a' += 1 leaves 'a' and reports the error.
  const Row rows[] = {
      {"1 += 2", PlusAssign, Num(1), Num(2), "number:3", 0, ""},
      {"'a' += 'b'", PlusAssign, Str("a"), Str("b"), "string:ab", 0, ""},
      {"'a' += 1 is still refused", PlusAssign, Str("a"), Num(1), "string:a", 0, "Cannot add string and number"},
      {"5 -= 2", MinusAssign, Num(5), Num(2), "number:3", 0, ""},
  };
  for (const Row& row : rows) CheckRow(row);
}

// The result is a new value: the name goes. Where the rule leaves the result
// unchanged, it keeps the left variable's name and value.
TEST(AddOperator, NewValuesDropTheNameUnchangedResultsKeepIt) {
  const ZenItem text = Var("t", Str("abc"));
  // The result starts as a copy that shares the left operand's value, so Add must build a new
  // string: appending in place would also change `text`, which the check on `text` below would
  // show.
  ZenItem joined(text);
  zenop::Add(joined, text, Str("d"), false);
  EXPECT_FALSE(joined.HasName());
  EXPECT_EQ(Show(text), "string:abc");

  ZenItem unchanged(text);
  zenop::Subtract(unchanged, text, Str("x"), false);
  EXPECT_EQ(unchanged.GetName(), "t");
  // Compares pointers, not contents: the result must hold the very same value object, not an equal
  // copy.
  EXPECT_EQ(unchanged.GetValue(), text.GetValue());

  ZenItem refused(text);
  // A refused pair does not throw. The call returns with the result still holding the left
  // operand, unlike the pattern error tested at the end.
  zenop::Add(refused, text, Num(1), false);
  EXPECT_EQ(refused.GetName(), "t");
  EXPECT_EQ(refused.GetValue(), text.GetValue());
}

// A result holder that is another holder than the left operand's is first
// made to hold the left operand.
TEST(AddOperator, AFreshResultHolderTakesTheLeftOperand) {
  // The empty binary on the right is chosen on purpose: it adds nothing, so the sole way for
  // `result` to lose "stale" and gain both the bytes and the name "v" is to be given the left
  // operand first.
  const ZenItem left = Var("v", Bin("ab"));
  ZenItem result = Str("stale");
  zenop::Add(result, left, Bin(""), false);
  EXPECT_EQ(Show(result), "binary:6162");
  EXPECT_EQ(result.GetName(), "v");
}

// x + x and x - x with one holder for all three.
TEST(AddOperator, OneHolderAsResultAndBothOperands) {
  // Here writing the result also changes both operands, so whatever is still needed from them must
  // be read or kept beforehand.
  ZenItem text = Str("ab");
  zenop::Add(text, text, text, false);
  EXPECT_EQ(Show(text), "string:abab");
  ZenItem list = List({{"a", Num(1)}, {nullptr, Num(2)}});
  // The right operand's "a" replaces the left's "a" with the same value, and its unnamed 2 is
  // appended, so two elements become three and not four.
  zenop::Add(list, list, list, false);
  EXPECT_EQ(Show(list), "list:(a => (number)1, (number)2, (number)2)");
  // Each of the three elements must be removed, although the list that says what to remove is also
  // the one being emptied. Walking it by index while it shrinks would skip some.
  zenop::Subtract(list, list, list, false);
  EXPECT_EQ(Show(list), "list:()");
  ZenItem hash = Hash({{"a", Num(1)}});
  zenop::Add(hash, hash, hash, false);
  EXPECT_EQ(Show(hash), "hash{a => (number)1}");
}

// The elements of a joined list share the operands' values; changing the
// result's list does not reach the operands.
TEST(AddOperator, AJoinedListIsItsOwn) {
  const ZenItem left = List({{"a", Num(1)}});
  const ZenItem right = List({{"b", Num(2)}});
  // The result shares the left operand's list to begin with, so Add must put a new list in its
  // place; otherwise the removal below would also empty `left`.
  ZenItem result(left);
  zenop::Add(result, left, right, false);
  // Equal pointers show that the new list takes over the elements' values without copying them.
  EXPECT_EQ(result.GetListItem(0)->GetValue(), left.GetListItem(0)->GetValue());
  EXPECT_EQ(result.GetListItem(1)->GetValue(), right.GetListItem(0)->GetValue());
  // The removal touches the result's own list, which is why both operands must still count one
  // element afterwards.
  result.GetList()->RemoveItem(0);
  EXPECT_EQ(left.GetListCount(), 1);
  EXPECT_EQ(right.GetListCount(), 1);
}

// A joined pattern that does not compile raises S050, as every regexp
// value does; the evaluator reports it with the expression.
using AddOperatorRaising = ErrorTestFixture;
TEST_F(AddOperatorRaising, AJoinedPatternThatDoesNotCompileRaisesTheRegexpError) {
  // "a" and "(" are each joined as plain pattern text, giving "a(" with a group that is never
  // closed. The left pattern compiles by itself, so the error can arise only from the joined one.
  const ZenItem left = Rx("a");
  ZenItem result(left);
  try {
    zenop::Add(result, left, Str("("), false);
    // Reached when Add returns normally; without it a missing exception would let the test pass
    // unnoticed.
    FAIL() << "no S050";
  } catch (GFatalExc* raised) {
    // The exception is thrown as a pointer, so the handler owns it and must delete it. The
    // unique_ptr does that on leaving the block, after the code has been read.
    const std::unique_ptr<GFatalExc> owned(raised);
    EXPECT_EQ(raised->GetError()->GetCode(), "S050");
  }
}

}  // namespace
