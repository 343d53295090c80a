// Table rows for the binary operators and the check each row goes through:
// the operator runs once on a result holder that holds the left operand (as
// the evaluator hands it over) and once on the left operand's own holder.
// Both must give the stated value, precision, message and span, and the
// first must leave both operands as they were.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/values/operators/operand_values.h"

namespace operand {

using BinaryOperator = ZenItem& (*)(ZenItem& result, const ZenItem& left, const ZenItem& right);

inline ZenItem& Plus(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return zenop::Add(result, left, right, false);
}
inline ZenItem& Minus(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return zenop::Subtract(result, left, right, false);
}
inline ZenItem& PlusAssign(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return zenop::Add(result, left, right, true);
}
inline ZenItem& MinusAssign(ZenItem& result, const ZenItem& left, const ZenItem& right) {
  return zenop::Subtract(result, left, right, true);
}

constexpr int kAnyPrecision = -99;

struct Row {
  const char* what;
  BinaryOperator op;
  ZenItem left, right;
  std::string shown;    // Show() of the result
  int precision;        // of the result's value, or kAnyPrecision
  std::string message;  // the recorded message, "" for none
};

// The spans given to the operands: a result spans from the left's start to
// the right's end, on the left's line.
constexpr int kLeftStart = 0, kLeftEnd = 3, kLeftLine = 2;
constexpr int kRightStart = 6, kRightEnd = 9, kRightLine = 5;

inline void CheckResult(const Row& row, bool left_has_value, bool right_has_value, const ZenItem& result,
                        const char* mode) {
  SCOPED_TRACE(std::string(row.what) + " (" + mode + ")");
  EXPECT_EQ(Show(result), row.shown);
  EXPECT_EQ(MessageOf(result), row.message);
  if (row.precision != kAnyPrecision) {
    EXPECT_EQ(zenop::GetPrecision(result), row.precision);
  }
  if (result.GetValue()) {
    EXPECT_EQ(result.GetSourceStart(), left_has_value ? kLeftStart : -1);
    EXPECT_EQ(result.GetSourceEnd(), right_has_value ? kRightEnd : -1);
    EXPECT_EQ(zenop::GetSourceLine(result), left_has_value ? kLeftLine : 0);
  }
}

// Deep copies of an operand, so that the row's own values stay as they are
// for the next run, with its span.
inline ZenItem Operand(const ZenItem& value, int start, int end, int line) {
  ZenItem copy(value, true);
  copy.SetSource(start, end, line);
  return copy;
}

inline void CheckRow(const Row& row) {
  const bool left_has_value = row.left.GetValue() != nullptr, right_has_value = row.right.GetValue() != nullptr;
  {
    ZenItem left = Operand(row.left, kLeftStart, kLeftEnd, kLeftLine);
    const ZenItem right = Operand(row.right, kRightStart, kRightEnd, kRightLine);
    const std::string left_before = Show(left), right_before = Show(right);
    ZenItem result(left);
    row.op(result, left, right);
    CheckResult(row, left_has_value, right_has_value, result, "result holder");
    EXPECT_EQ(Show(left), left_before) << row.what << ": the left operand changed";
    EXPECT_EQ(Show(right), right_before) << row.what << ": the right operand changed";
  }
  {
    ZenItem left = Operand(row.left, kLeftStart, kLeftEnd, kLeftLine);
    const ZenItem right = Operand(row.right, kRightStart, kRightEnd, kRightLine);
    row.op(left, left, right);
    CheckResult(row, left_has_value, right_has_value, left, "in place");
  }
}

}  // namespace operand
