// The expression tables: texts with the value or the error they give, in
// the stage of ExpressionTest (expr_fixture.h). The grammar's tests check
// them; the cache's tests replay them.
#pragma once

namespace expr_tables {

// A text and what it evaluates to, spelled as operand::Show writes it: the type, a colon and the
// value, or "none" where there is no result.
struct ValueCase {
  const char* text;
  const char* value;
};

// The message is in the form ErrorText gives: the "errmsg" text for an S004 error, the bare code
// for the others, as S041 for app::nosuch.
struct ErrorCase {
  const char* text;
  const char* message;
};

// Rows whose value shows the grouping: "1 << 2 + 1" is 1 << 3, so 8, where shifting first would
// give 5. "-7 % 3" is 2, since the remainder takes the divisor's sign, and a division shows nine
// decimals.
inline const ValueCase kPrecedenceCases[] = {
    {"1 + 2 * 3", "number:7"}, {"(1 + 2) * 3", "number:9"},
    {"10 - 4 - 3", "number:3"}, {"24 / 4 / 2", "number:3.000000000"},
    {"2 * 7 % 4", "number:2"}, {"1 << 2 + 1", "number:8"},
    {"64 >> 2 >> 1", "number:8"}, {"-2 * 3", "number:-6"},
    {"- 2 - - 3", "number:1"}, {"+ 4", "number:4"},
    {"NOT true == false", "bool:true"}, {"true OR false AND false", "bool:true"},
    {"false AND true OR true", "bool:true"}, {"1 + 1 == 2", "bool:true"},
    {"6 & 3 + 1", "number:4"}, {"1 < 2 AND 3 > 2", "bool:true"},
    {"1 == 1 ? 'a' : 'b'", "string:a"}, {"true ? false ? 1 : 2 : 3", "number:2"},
    {"1 == 2 ? 1 : true ? 2 : 3", "number:2"}, {"-7 % 3", "number:2"},
    {"1, 2, 3", "number:3"}, {"'ab' + 'cd'", "string:abcd"},
    {"(string) 12 + 'x'", "string:12x"}, {"(int) 2.7 * 2", "number:4"},
    {"(list) + 1", "list:((number)1)"}, {"", "none"},
    {"// only a comment", "none"}};

// Several rows store variables, and "x += 5, x" gives 5 only if x starts without a value, so a row
// must not see what an earlier one stored. In "{1, 2}" both entries have the empty key and the
// last one wins.
inline const ValueCase kConstructCases[] = {
    {"x = 1, x + 1", "number:2"}, {"x = 5, x++", "number:5"},
    {"x = 5, ++x", "number:6"}, {"x = 5, x--, x", "number:4"},
    {"x = 2, x *= 3, x", "number:6"}, {"x += 5, x", "number:5"},
    {"s = 'ab', s <<= 1, s", "string:b"}, {"x = [1, 2], x[1] + 1", "number:3"},
    {"h{'k'} = 5, h{'k'}", "number:5"}, {"a = b = 5", "none"},
    {"[1, 'two' => 2].two", "number:2"}, {"[a => 1, b => 2]", "list:(a => (number)1, b => (number)2)"},
    {"[,1]", "list:((number)1)"}, {"[]", "list:()"},
    {"{1, 2}", "hash{ => (number)2}"}, {"{'K' => 1}", "hash{k => (number)1}"},
    {"x = 'name', $x = 3, name", "number:3"}, {"n = 4, $('n')", "number:4"},
    {"f(7) * 2", "number:14"}, {"7.f()", "number:7"},
    {"exists(nosuch.member)", "bool:true"}, {"~/a+/i", "regexp:~/a+/i"},
    {"0x10 + .5", "number:16.5"}};

// Unlike "-", neither "|" nor "==" chains, so the second one is left over as text after a complete
// expression. A trailing comma in a list is refused, though kConstructCases accepts a leading one.
inline const ErrorCase kSyntaxErrorCases[] = {
    {"1 | 2 | 3", "parse error, expected end of expression"},
    {"1 == 1 == true", "parse error, expected end of expression"},
    {"true ? b", "parse error, expecting `':''"},
    {"(a", "parse error, expecting `','' or `')''"},
    {"a +", "parse error"},
    {")", "parse error, expected end of expression"},
    {"$ 5", "parse error, expecting `IDENTIFIER' or `CAST' or `'(''"},
    {"a.", "parse error, expecting `IDENTIFIER' or `CAST'"},
    {"f(a b", "parse error, expecting `','' or `')''"},
    {"[a,]", "parse error"},
    {"f(x)(y)", "parse error, expected end of expression"},
    {"var::b::c", "parse error, expected end of expression"},
    {"1 #", "parse error, expected end of expression"},
    {"'open", "parse error, expected end of expression"}};

// The hex constant is refused for its 17 digits, although its value is only 1.
inline const ErrorCase kEvaluationErrorCases[] = {
    {"1 ? 2 : 3", "test-expr must be boolean"},
    {"-a = 3", "Cannot negate identifier"}, {"-1 = 3", "Cannot assign to non-variable number"},
    {"1 / 0", "Division by zero"}, {"app::nosuch", "S041"},
    {"1 == '1'", "Cannot logically compare number and string"},
    {"0x00000000000000001", "Invalid hex constant (exceeds 64 bits)"}};

}  // namespace expr_tables
