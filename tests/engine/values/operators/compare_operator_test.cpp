// Comparisons: the order within each type, equality with undef, and the
// pairs that cannot be compared.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/foundation/errors/gfatalexc.h"
#include "tests/engine/foundation/error_test_fixture.h"
#include "tests/engine/values/operators/operator_table.h"

namespace {

using namespace operand;

// Checks zenop::Compare through tables in which a row holds a label, a comparison, two operands
// and the expected text, precision and message. Compare takes its operator as a token, so this
// template fixes the token at compile time and leaves the three-argument form that a row can
// store. The tests go from undef, through the order within each type, to containers and objects,
// and end with refused pairs and invalid tokens. Refusals come in two kinds: operands of different
// types leave the result without a value, while an unsupported comparison within one type leaves
// the left operand in it.
template <int kToken>
ZenItem& Comparison(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return zenop::Compare(result, left, kToken, right);
}
constexpr BinaryOperator Eq = Comparison<zenop::kEqual>;
constexpr BinaryOperator Ne = Comparison<zenop::kNotEqual>;
constexpr BinaryOperator Lt = Comparison<zenop::kLess>;
constexpr BinaryOperator Gt = Comparison<zenop::kGreater>;
constexpr BinaryOperator Le = Comparison<zenop::kLessEqual>;
constexpr BinaryOperator Ge = Comparison<zenop::kGreaterEqual>;

TEST(CompareOperator, UndefAgainstUndefAndAgainstOtherTypes) {
  // A missing value and an undef value count as the same thing, and as equal: < and > give false,
  // <= and >= give true. Against a defined value only == and != have an answer, and 0, '' and []
  // all differ from undef. An ordering is refused, with the types named in operand order.
  const Row rows[] = {
      {"undef == undef", Eq, None(), None(), "bool:true", 0, ""},
      {"an undef value == no value", Eq, Undef(), None(), "bool:true", 0, ""},
      {"undef != undef", Ne, Undef(), Undef(), "bool:false", 0, ""},
      {"undef < undef", Lt, Undef(), Undef(), "bool:false", 0, ""},
      {"undef > undef", Gt, Undef(), Undef(), "bool:false", 0, ""},
      {"undef <= undef", Le, Undef(), Undef(), "bool:true", 0, ""},
      {"undef >= undef", Ge, None(), Undef(), "bool:true", 0, ""},
      {"0 == undef", Eq, Num(0), None(), "bool:false", 0, ""},
      {"0 != undef", Ne, Num(0), Undef(), "bool:true", 0, ""},
      {"undef == ''", Eq, None(), Str(""), "bool:false", 0, ""},
      {"[] == undef", Eq, List({}), Undef(), "bool:false", 0, ""},
      {"0 < undef", Lt, Num(0), None(), "none", 0, "Cannot logically compare number and undef"},
      {"undef >= 0", Ge, Undef(), Num(0), "none", 0, "Cannot logically compare undef and number"},
  };
  for (const Row& row : rows) CheckRow(row);
}

TEST(CompareOperator, OrderWithinEachType) {
  // Bytes compare as unsigned: \xE4 is 228 and beats 'z' (122), where a signed char would be -28
  // and lose. Binaries are decided by the first differing byte, so "b" is above "abc"; length
  // counts only when the shared bytes are equal. The binary with a NUL is built with an explicit
  // length of 2, because a plain literal would end at the NUL. NaN follows the floating-point
  // rule: it is unequal even to itself, and < gives false.
  const Row rows[] = {
      {"'a' < 'b'", Lt, Str("a"), Str("b"), "bool:true", 0, ""},
      {"'B' < 'a': byte order", Lt, Str("B"), Str("a"), "bool:true", 0, ""},
      {"'a' == 'a'", Eq, Str("a"), Str("a"), "bool:true", 0, ""},
      {"'a' != 'A': case counts", Ne, Str("a"), Str("A"), "bool:true", 0, ""},
      {"bytes are unsigned", Gt, Str("\xE4"), Str("z"), "bool:true", 0, ""},
      {"a prefix is smaller", Lt, Str("a"), Str("ab"), "bool:true", 0, ""},
      {"'' <= ''", Le, Str(""), Str(""), "bool:true", 0, ""},
      {"regexps by their text", Lt, Rx("a"), Rx("b"), "bool:true", 0, ""},
      {"regexp flags count", Ne, Rx("a", "i"), Rx("a"), "bool:true", 0, ""},
      {"equal regexps", Eq, Rx("a", "i"), Rx("a", "i"), "bool:true", 0, ""},
      {"a shorter binary", Lt, Bin("ab"), Bin("abc"), "bool:true", 0, ""},
      {"binary bytes first", Gt, Bin("b"), Bin("abc"), "bool:true", 0, ""},
      {"binary bytes are unsigned", Gt, Bin("\x80"), Bin("\x7f"), "bool:true", 0, ""},
      {"a NUL inside a binary counts", Gt, Bin(std::string("a\0", 2)), Bin("a"), "bool:true", 0, ""},
      {"empty binaries", Eq, Bin(""), Bin(""), "bool:true", 0, ""},
      {"true > false", Gt, Bool(true), Bool(false), "bool:true", 0, ""},
      {"false >= false", Ge, Bool(false), Bool(false), "bool:true", 0, ""},
      {"1 == 1.00000: precision does not count", Eq, Num(1), Num(1, 5), "bool:true", 0, ""},
      {"1 < 2", Lt, Num(1), Num(2), "bool:true", 0, ""},
      {"2 <= 1", Le, Num(2), Num(1), "bool:false", 0, ""},
      {"NaN == NaN", Eq, Num(NAN), Num(NAN), "bool:false", 0, ""},
      {"NaN != NaN", Ne, Num(NAN), Num(NAN), "bool:true", 0, ""},
      {"NaN < 1", Lt, Num(NAN), Num(1), "bool:false", 0, ""},
      {"an earlier date", Lt, Date("2024-01-01 23:59:59"), Date("2024-01-02"), "bool:true", 0, ""},
      {"dates compare as day numbers", Eq, Date("2024-01-01"), Date("2024-01-01 12:00:00"), "bool:false", 0, ""},
      {"equal dates", Eq, Date("2024-01-01 12:00:00"), Date("2024-01-01 12:00:00"), "bool:true", 0, ""},
  };
  for (const Row& row : rows) CheckRow(row);
}

TEST(CompareOperator, ContainersAndObjectsOnlyForEquality) {
  // Hashes are equal whatever the order in which their entries were added. Each Obj call creates a
  // new FakeZenObj, so the two Obj(1) operands are separate instances and their equality cannot
  // come from the address. Identifiers are refused even for ==.
  const Row rows[] = {
      {"[1] == [1]", Eq, List({{nullptr, Num(1)}}), List({{nullptr, Num(1)}}), "bool:true", 0, ""},
      {"[1] != [2]", Ne, List({{nullptr, Num(1)}}), List({{nullptr, Num(2)}}), "bool:true", 0, ""},
      {"[1] < [2]", Lt, List({{nullptr, Num(1)}}), List({{nullptr, Num(2)}}), "list:((number)1)", 0,
       "Relative comparision for lists is not supported!"},
      {"equal hashes", Eq, Hash({{"a", Num(1)}, {"b", Num(2)}}), Hash({{"b", Num(2)}, {"a", Num(1)}}), "bool:true",
       0, ""},
      {"hashes >=", Ge, Hash({{"a", Num(1)}}), Hash({{"a", Num(1)}}), "hash{a => (number)1}", 0,
       "Relative comparision for hashes is not supported!"},
      {"the same object", Eq, Obj(1), Obj(1), "bool:true", 0, ""},
      {"other objects", Ne, Obj(1), Obj(2), "bool:true", 0, ""},
      {"objects <", Lt, Obj(1), Obj(2), "object:Fake::fake", 0, "Relative comparision makes no sense for objects!"},
      {"identifiers", Eq, Ident("x"), Ident("x"), "identifier:", 0,
       "Cannot logically compare identifier and identifier"},
  };
  for (const Row& row : rows) CheckRow(row);
}

// Two defined values of different types never compare: the result loses
// its name and value.
TEST(CompareOperator, DifferentTypesAreRefused) {
  // Equality is refused here as well: 1 == '1' gives a message and no value, not false. Only undef
  // may meet another type in == and !=. Empty containers get no exception.
  const Row rows[] = {
      {"1 == '1'", Eq, Num(1), Str("1"), "none", 0, "Cannot logically compare number and string"},
      {"true != 1", Ne, Bool(true), Num(1), "none", 0, "Cannot logically compare bool and number"},
      {"'a' < ~/a/", Lt, Str("a"), Rx("a"), "none", 0, "Cannot logically compare string and regexp"},
      {"[1] == {}", Eq, List({}), Hash({}), "none", 0, "Cannot logically compare list and hash"},
  };
  for (const Row& row : rows) CheckRow(row);
  // The result begins as a copy of a named variable, so it has both a name and a value to lose.
  // The variable itself must keep its value.
  const ZenItem variable = Var("v", Num(1));
  ZenItem result(variable);
  zenop::Compare(result, variable, zenop::kEqual, Str("1"));
  EXPECT_FALSE(result.HasName());
  EXPECT_EQ(result.GetValue(), nullptr);
  EXPECT_EQ(Show(variable), "number:1");
}

using CompareOperatorMisuse = ErrorTestFixture;
TEST_F(CompareOperatorMisuse, ACodeThatIsNoComparisonFailsAnAssertion) {
  // The try block sits inside the loop, so each token is tested even after another one has raised.
  for (const int token : {272, 279, 61}) {
    ZenItem result;
    try {
      zenop::Compare(result, Num(1), token, Num(1));
      // Reached only when Compare returns normally. ADD_FAILURE records the failure without
      // leaving the loop.
      ADD_FAILURE() << token << " accepted";
    } catch (GFatalExc* raised) {
      // The exception is thrown as a pointer, so the handler has to delete it; the unique_ptr does
      // so at the end of each pass.
      const std::unique_ptr<GFatalExc> owned(raised);
      EXPECT_EQ(raised->GetError()->GetCode(), "W001");
    }
  }
}

}  // namespace
