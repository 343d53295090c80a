// Unary minus and NOT.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/engine/values/operators/operand_values.h"

namespace {

using namespace operand;

using UnaryOperator = ZenItem& (*)(ZenItem& result, const ZenItem& operand);

struct UnaryRow {
  const char* what;
  UnaryOperator op;
  ZenItem operand;
  std::string shown;
  int precision;
  std::string message;
};

TEST(UnaryOperators, NegateAndNot) {
  // NOT keeps the operand's type: a bool turns into the other bool, while a number is cut to an
  // integer and yields 1 or 0 with precision 9, so 0.5 and -0.9 become 0 and give 1.
  const UnaryRow rows[] = {
      {"-(2.50) keeps precision 2", zenop::Negate, Num(2.5, 2), "number:-2.50", 2, ""},
      {"-(-3)", zenop::Negate, Num(-3), "number:3", 0, ""},
      {"-0 prints as 0", zenop::Negate, Num(0), "number:0", 0, ""},
      {"-'a'", zenop::Negate, Str("a"), "string:a", 0, "Cannot negate string"},
      {"-true", zenop::Negate, Bool(true), "bool:true", 0, "Cannot negate bool"},
      {"-undef", zenop::Negate, None(), "none", 0, "Cannot negate undef"},
      {"NOT true", zenop::Not, Bool(true), "bool:false", 0, ""},
      {"NOT false", zenop::Not, Bool(false), "bool:true", 0, ""},
      {"NOT 0.5 truncates to 0: 1 with precision 9", zenop::Not, Num(0.5, 1), "number:1.000000000", 9, ""},
      {"NOT 2", zenop::Not, Num(2), "number:0.000000000", 9, ""},
      {"NOT -0.9", zenop::Not, Num(-0.9, 1), "number:1.000000000", 9, ""},
      {"NOT NaN: the smallest integer is not 0", zenop::Not, Num(NAN), "number:0.000000000", 9, ""},
      {"NOT 'x'", zenop::Not, Str("x"), "string:x", 0, "Cannot 'NOT' string"},
      {"NOT list", zenop::Not, List({}), "list:()", 0, "Cannot 'NOT' list"},
      {"NOT undef", zenop::Not, Undef(), "undef:", 0, "Cannot 'NOT' undef"},
  };
  for (const UnaryRow& row : rows) {
    SCOPED_TRACE(row.what);
    // A named deep copy keeps the row's own value out of the operator's reach, and the name lets
    // the check below tell a new value from the refused variable.
    ZenItem operand = Var("v", ZenItem(row.operand, true));
    operand.SetSource(3, 8, 4);
    // Starts empty, unlike the holder the binary operators get, so a refusing operator has to put
    // the operand into it itself: -'a' must show "string:a".
    ZenItem result;
    row.op(result, operand);
    EXPECT_EQ(Show(result), row.shown);
    EXPECT_EQ(MessageOf(result), row.message);
    EXPECT_EQ(zenop::GetPrecision(result), row.precision);
    // The row with None() ends without a value, so there is no span to read.
    if (result.GetValue()) {
      EXPECT_EQ(result.GetSourceStart(), 3);
      EXPECT_EQ(result.GetSourceEnd(), 8);
      EXPECT_EQ(zenop::GetSourceLine(result), 4);
    }
    // A new value has no name; a refused one is still the variable.
    EXPECT_EQ(result.HasName(), !row.message.empty());
    // Result and operand are one object here, so the operator has to read what it needs before it
    // overwrites it.
    ZenItem in_place(operand, true);
    row.op(in_place, in_place);
    EXPECT_EQ(Show(in_place), row.shown) << "in place";
  }
}

}  // namespace
