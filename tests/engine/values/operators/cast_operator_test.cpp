// The cast with a cast word: the 23 words, in any case, and unknown ones.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/values/operators/operand_values.h"

namespace {

using namespace operand;

// Runs zenop::CastTo over tables of cast words and checks the whole outcome each time, not just
// the new value. A row gives the word, an operand, and the text, precision, message and
// name-keeping expected of the result. CheckCast puts the operand into a named variable with a
// source position, casts a copy of it and compares both sides afterwards. The tests group the
// words by effect: conversions, output encodings, strictness words and unknown words.
struct CastRow {
  const char* word;
  ZenItem operand;
  std::string shown;
  int precision;
  std::string message;
  bool keeps_name;  // the result still names the operand's variable
};

// Only rows with this value skip the precision check. The datetime made from a number expects 0
// and is checked.
constexpr int kDatePrecision = -99;  // a date's own precision: not checked here
// Three different values, so a cast that swapped start, end and line could not pass.
constexpr int kStart = 4, kEnd = 7, kLine = 1;

void CheckCast(const CastRow& row) {
  SCOPED_TRACE(std::string("(") + row.word + ") " + Show(row.operand));
  ZenItem operand = Var("v", ZenItem(row.operand, true));
  operand.SetSource(kStart, kEnd, kLine);
  const std::string before = Show(operand);
  // The result starts as a copy of the operand. A refused cast must therefore still show the
  // operand's own value and name, next to the message.
  ZenItem result(operand);
  zenop::CastTo(result, operand, row.word);
  EXPECT_EQ(Show(result), row.shown);
  EXPECT_EQ(MessageOf(result), row.message);
  if (row.precision != kDatePrecision) {
    EXPECT_EQ(zenop::GetPrecision(result), row.precision);
  }
  EXPECT_EQ(result.HasName(), row.keeps_name);
  EXPECT_EQ(result.GetSourceStart(), kStart);
  EXPECT_EQ(result.GetSourceEnd(), kEnd);
  EXPECT_EQ(zenop::GetSourceLine(result), kLine);
  EXPECT_EQ(Show(operand), before) << "the operand changed";
}

TEST(CastOperator, ConversionWords) {
  // The int cast cuts towards zero (-2.7 gives -2), and 1e10, beyond 32 bits, gives the smallest
  // integer. Half a day is noon in a day number, so 2460371.5 becomes 12:00:00. The hash key "A"
  // comes back as "a".
  const CastRow rows[] = {
      {"bool", Str("x"), "bool:true", 0, "", false},
      {"BOOL", Str(""), "bool:false", 0, "", false},
      {"num", Str("3,75"), "number:3.75", 2, "", false},
      {"number", Bool(true), "number:1", 0, "", false},
      {"Number", Num(2.5, 1), "number:2.5", 1, "", true},  // already a number: nothing changes
      {"int", Num(2.7, 1), "number:2", 0, "", false},
      {"int", Num(-2.7, 1), "number:-2", 0, "", false},
      {"int", Str("12.9abc"), "number:12", 0, "", false},
      {"int", Num(1e10), "number:-2147483648", 0, "", false},
      {"date", Date("2024-03-01 12:34:56"), "datetime:2024-03-01", kDatePrecision, "", false},
      {"time", Date("2024-03-01 12:34:56"), "datetime:12:34:56", kDatePrecision, "", false},
      {"datetime", Str("2024-03-01 10:00"), "datetime:2024-03-01 10:00:00", kDatePrecision, "", false},
      {"datetime", Num(2460371.5, 1), "datetime:2024-03-01 12:00:00", 0, "", false},
      {"string", Num(1.5, 1), "string:1.5", 0, "", false},
      {"list", Num(5), "list:((number)5)", 0, "", false},
      {"binary", Bool(true), "binary:01", 0, "", false},
      {"hash", List({{"A", Num(1)}}), "hash{a => (number)1}", 0, "", false},
      {"regex", Str("a.b"), "regexp:~/a\\.b/", 0, "", false},
      {"REGEXP", Str("x y"), "regexp:~/x\\ y/", 0, "", false},
  };
  for (const CastRow& row : rows) CheckCast(row);
}

TEST(CastOperator, OutputEncodingsKeepTheNameAndMarkTheText) {
  const CastRow rows[] = {
      {"html", Str("<b>"), "string:&lt;b&gt;", 0, "", true},
      {"HTML", Num(1.5, 1), "string:1.5", 0, "", true},
      {"none", Num(5), "string:5", 0, "", true},
      {"url", Str("a b&c"), "string:a%20b%26c", 0, "", true},
      {"sql", Str("it's"), "string:it''s", 0, "", true},
      {"quote", Str("a\"b'c"), "string:a\\\"b\\'c", 0, "", true},
      {"rtf", Str("{x}"), "string:\\'7bx\\'7d", 0, "", true},
  };
  for (const CastRow& row : rows) {
    CheckCast(row);
    // CheckCast keeps its result to itself, so the cast is repeated here, this time into an empty
    // item and from an operand without a name. Even "none" must mark its text as encoded.
    ZenItem result;
    zenop::CastTo(result, row.operand, row.word);
    EXPECT_TRUE(result.GetValue()->IsEncoded()) << row.word;
  }
}

// The strictness words change nothing; the scanner acted on them. They only
// make sense for a variable.
TEST(CastOperator, StrictnessWordsNeedAVariable) {
  for (const char* word : {"strict", "nostrict", "nonstrict", "notstrict", "Strict", "NOSTRICT"}) {
    CheckCast({word, Num(5), "number:5", 0, "", true});
    // The same item is result and operand, and it has no name. The value must survive, and the
    // message repeats the word in the case it was written.
    ZenItem constant = Num(5);
    zenop::CastTo(constant, constant, word);
    EXPECT_EQ(Show(constant), "number:5");
    EXPECT_EQ(MessageOf(constant), std::string(word) + "-casting is only allowed for variables");
  }
}

TEST(CastOperator, UnknownWordsAreRefused) {
  // Must outlive the table, whose row holds only a pointer to its characters. The message quotes
  // the first 64 of the 100.
  const std::string long_word(100, 'w');
  const CastRow rows[] = {
      {"foo", Num(5), "number:5", 0, "Cannot cast to unknown type 'foo'", true},
      {"", Num(5), "number:5", 0, "Cannot cast to unknown type ''", true},
      {"object", Num(5), "number:5", 0, "Cannot cast to unknown type 'object'", true},
      {long_word.c_str(), Num(5), "number:5", 0, "Cannot cast to unknown type '" + long_word.substr(0, 64) + "'",
       true},
  };
  for (const CastRow& row : rows) CheckCast(row);
}

}  // namespace
