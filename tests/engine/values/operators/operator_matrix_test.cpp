// Every binary operator over every pair of operand types (a holder without
// value and the eleven types): the pairs with a meaning give a result
// without error, every other pair records the operator's own message with
// both type names and leaves the result as the left operand.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/values/operators/operator_table.h"

namespace {

using namespace operand;

// One sample of each kind: index 0 is the holder without value, index t + 1
// a value of type t. None of them makes an accepted pair fail (no zero divisor).
std::vector<ZenItem> Samples() {
  // Twelve holders, so a loop over left and right tries 144 ordered pairs, among them each sample
  // with itself. A type added to the engine needs a sample here, or neither test meets it.
  return {None(),      Undef(),    Bool(true), Num(2),  Str("ab"),          Date("2024-01-01"),
          Ident("x"),  List({{nullptr, Num(1)}}), Bin("ab"), Obj(1), Hash({{"a", Num(1)}}), Rx("a")};
}

constexpr int kAnyType = -1;

struct OperatorRule {
  const char* name;
  BinaryOperator op;
  // Printed with the left and the right type name.
  const char* refusal;
  // Pairs are ordered: {ZEN_STRING, ZEN_NUMBER} under * admits "ab" * 2 but not 2 * "ab", which
  // must be refused.
  std::set<std::pair<int, int>> accepted;  // (left type, right type); kAnyType on the right: every type
};

// Looks for the exact pair, then for the left type with the wildcard. List minus bool: {ZEN_LIST,
// ZEN_BOOL} is not in the set, but {ZEN_LIST, kAnyType} is, so the pair counts as accepted.
bool Accepts(const OperatorRule& rule, int left_type, int right_type) {
  return rule.accepted.count({left_type, right_type}) > 0 || rule.accepted.count({left_type, kAnyType}) > 0;
}

// Fills the two %s of the format, left type first: a string divided by a bool gives "Cannot divide
// string with bool".
std::string Refusal(const char* format, const ZenItem& left, const ZenItem& right) {
  return GStr::Format(format, left.GetTypeName(), right.GetTypeName()).str();
}

// The rules decide which check a pair gets: an accepted one must stay without message, its value
// not being compared here, while a refused one goes through CheckRow.
TEST(OperatorMatrix, EveryOperatorOverEveryPairOfTypes) {
  const std::set<std::pair<int, int>> numbers = {{ZEN_NUMBER, ZEN_NUMBER}};
  const std::set<std::pair<int, int>> bitwise = {{ZEN_BOOL, ZEN_BOOL}, {ZEN_NUMBER, ZEN_NUMBER}, {ZEN_STRING, ZEN_STRING}};
  const std::set<std::pair<int, int>> shifts = {{ZEN_NUMBER, ZEN_NUMBER}, {ZEN_STRING, ZEN_NUMBER}};
  // The accepted sets must be complete. An operator that learns a new pair without an entry here
  // fails, since the pair is still expected to be refused; an entry the operator refuses fails on
  // its message.
  const OperatorRule rules[] = {
      {"+", Plus, "Cannot add %s and %s",
       {{ZEN_NUMBER, ZEN_NUMBER}, {ZEN_STRING, ZEN_STRING}, {ZEN_DATETIME, ZEN_NUMBER}, {ZEN_LIST, ZEN_LIST},
        {ZEN_BINARY, ZEN_BINARY}, {ZEN_HASH, ZEN_HASH}, {ZEN_REGEXP, ZEN_STRING}, {ZEN_REGEXP, ZEN_REGEXP}}},
      {"-", Minus, "Cannot subtract %s and %s",
       {{ZEN_NUMBER, ZEN_NUMBER}, {ZEN_STRING, ZEN_STRING}, {ZEN_DATETIME, ZEN_NUMBER}, {ZEN_DATETIME, ZEN_DATETIME},
        {ZEN_LIST, kAnyType}, {ZEN_HASH, kAnyType}}},
      {"*", zenop::Multiply, "Cannot multiply %s with %s",
       {{ZEN_NUMBER, ZEN_NUMBER}, {ZEN_STRING, ZEN_NUMBER}, {ZEN_LIST, ZEN_NUMBER}, {ZEN_BINARY, ZEN_NUMBER},
        {ZEN_REGEXP, ZEN_NUMBER}}},
      {"/", zenop::Divide, "Cannot divide %s with %s", numbers},
      {"%", zenop::Modulus, "Cannot mod %s with %s", numbers},
      {"<<", zenop::ShiftLeft, "Cannot left-shift %s with %s", shifts},
      {">>", zenop::ShiftRight, "Cannot right-shift %s with %s", shifts},
      {"&", zenop::BitAnd, "Cannot bitwise-and %s with %s", bitwise},
      {"|", zenop::BitOr, "Cannot bitwise-or %s with %s", bitwise},
      {"^", zenop::BitXor, "Cannot bitwise-xor %s with %s", bitwise},
      {"AND", zenop::LogicalAnd, "Cannot do logical-and between %s and %s", {{ZEN_BOOL, ZEN_BOOL}}},
      {"OR", zenop::LogicalOr, "Cannot do logical-or between %s and %s", {{ZEN_BOOL, ZEN_BOOL}}},
  };
  const std::vector<ZenItem> samples = Samples();
  for (const OperatorRule& rule : rules) {
    for (const ZenItem& left : samples) {
      for (const ZenItem& right : samples) {
        const bool accepted = Accepts(rule, left.GetType(), right.GetType());
        const std::string what = Show(left) + " " + rule.name + " " + Show(right);
        if (accepted) {
          ZenItem result(left);
          rule.op(result, left, right);
          EXPECT_EQ(MessageOf(result), "") << what;
        } else {
          // A refusal must leave the left operand, so its own text is the expected result, both in
          // a separate holder and in place. The row keeps only the pointer from what.c_str(), so
          // the string has to outlive this call.
          CheckRow({what.c_str(), rule.op, left, right, Show(left), kAnyPrecision,
                    Refusal(rule.refusal, left, right)});
        }
      }
    }
  }
}

TEST(OperatorMatrix, EveryComparisonOverEveryPairOfTypes) {
  const int tokens[] = {zenop::kEqual, zenop::kNotEqual, zenop::kLess, zenop::kGreater, zenop::kLessEqual,
                        zenop::kGreaterEqual};
  const std::vector<ZenItem> samples = Samples();
  for (const int token : tokens) {
    // Equality has a meaning for more pairs than order has: undef against another type, two lists,
    // two hashes and two objects.
    const bool equality = token == zenop::kEqual || token == zenop::kNotEqual;
    for (const ZenItem& left : samples) {
      for (const ZenItem& right : samples) {
        const int left_type = left.GetType(), right_type = right.GetType();
        SCOPED_TRACE(Show(left) + " <" + std::to_string(token) + "> " + Show(right));
        ZenItem result(left);
        zenop::Compare(result, left, token, right);
        std::string message;
        if (left_type != right_type) {
          // Of the mixed pairs, just == and != with an undef on one side pass: undef == 2 is
          // answered, undef < 2 and 2 == "ab" are refused.
          if (!equality || (left_type != ZEN_UNDEF && right_type != ZEN_UNDEF)) {
            message = Refusal("Cannot logically compare %s and %s", left, right);
          }
        } else if (left_type == ZEN_IDENTIFIER) {
          // Identifiers are refused for all six tokens, so this branch does not ask for equality
          // as the next ones do.
          message = "Cannot logically compare identifier and identifier";
        } else if (!equality && left_type == ZEN_LIST) {
          message = "Relative comparision for lists is not supported!";
        } else if (!equality && left_type == ZEN_HASH) {
          message = "Relative comparision for hashes is not supported!";
        } else if (!equality && left_type == ZEN_OBJECT) {
          message = "Relative comparision makes no sense for objects!";
        }
        EXPECT_EQ(MessageOf(result), message);
        if (message.empty()) {
          EXPECT_EQ(result.GetType(), ZEN_BOOL);
        }
      }
    }
  }
}

}  // namespace
