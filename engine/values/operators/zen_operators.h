// The operators of the expression language, working on value holders: the
// binary operators, comparison, the cast with a cast word, and the unary
// minus and NOT. The evaluating parser calls one of them per reduction.
//
// Each takes the result holder first. Before the call the result holds the
// left (or only) operand: its name and a shared reference to its value. It
// may be the left operand's holder itself, never the right one's alone; a
// result that is another holder is first made to hold the left operand. A
// rule that leaves the result unchanged keeps that name and value; every
// other result is a new value set through the holder's setters, so the name
// goes and holders sharing the former value keep it. Each returns `result`.
//
// Language errors never raise: the operator records S004 "Expression error"
// with the message as "errmsg" in the result (ZenItem::SetErrorMessage) and
// the evaluator raises it. Type names in messages are ZenItem::GetTypeName's
// ("undef" for a holder without value). A regexp result whose pattern does
// not compile raises S050, as every regexp value does (zen_regexp.h).
//
// Source span of a binary result: start of the left operand, end of the
// right one, line of the left one, written whatever the outcome while the
// result has a value. A cast keeps the operand's span; the unary operators
// give their result the operand's span.
//
// Numbers: '+' and '-' give the larger precision of the two, '*' their sum
// (at most 16), '/' the default 9. The integer operators (modulus, shifts,
// bitwise) take their operands truncated to 32 bits by ToInt32 (NaN and
// values outside the range become INT32_MIN) and give precision 0; shift
// counts are taken modulo 32, so a count is never negative.
#pragma once

#include <cstdint>

#include "engine/values/model/zen_item.h"

class ZenRegexp;

namespace zenop {

// The scanner's token codes of the comparison operators.
enum CompareToken : int {
  kEqual = 273,
  kNotEqual = 274,
  kLess = 275,
  kGreater = 276,
  kLessEqual = 277,
  kGreaterEqual = 278,
};

// Repeating a text, binary, pattern or list with '*' refuses a result above
// this size with "result too large", so a request cannot make the engine
// build gigabytes. A list's size counts its new element holders. Meant to
// become an engine setting.
constexpr int64_t kMaxRepeatResultBytes = int64_t{64} * 1024 * 1024;
// The message of a refused repetition (and of a concatenation beyond what a
// value can hold).
constexpr const char* kResultTooLarge = "result too large";

// '+' and "+=" (`initialising` set): numbers, texts, datetime plus days,
// lists (elements of the right replace those of the same non-empty name,
// without regard to case, the others are appended), binaries, hashes (keys
// of the right replace equal ones), regexp plus text or regexp (patterns
// joined, the left flags). With `initialising` a left operand without value
// or undef first counts as the empty value of the right operand's type
// (number 0 with precision 0, "", empty list, hash or binary), so "n += 5"
// on an undefined n gives 5.
ZenItem& Add(ZenItem& result, const ZenItem& left, const ZenItem& right, bool initialising);
// '-' and "-=": numbers, a text without the first occurrence of the right
// text, datetime minus days, datetime minus datetime (days, to 1/10000
// second, precision 9), a list or hash without the first element or entry
// equal to the right value (for a right list or hash: to each of its values,
// in turn). The empty values of "-=" are those of Add but the binary.
ZenItem& Subtract(ZenItem& result, const ZenItem& left, const ZenItem& right, bool initialising);
// '*': numbers; a text, list, binary or regexp pattern repeated n times, n
// the right number truncated toward zero (a negative n counts as 0).
ZenItem& Multiply(ZenItem& result, const ZenItem& left, const ZenItem& right);
// '/': numbers, "Division by zero" for a right of 0.
ZenItem& Divide(ZenItem& result, const ZenItem& left, const ZenItem& right);
// '%': the remainder with the sign of the divisor ("-7 % 3" is 2, "7 % -3"
// is -2); "Modulus by zero" when the divisor truncates to 0. The smallest
// integer modulo -1 is 0.
ZenItem& Modulus(ZenItem& result, const ZenItem& left, const ZenItem& right);
// "<<": a number shifted left; a text without its first n characters (the
// empty text for an n that is negative or not below the length).
ZenItem& ShiftLeft(ZenItem& result, const ZenItem& left, const ZenItem& right);
// ">>": a number shifted right arithmetically; a text without its last n
// characters (a negative n counts as 0; the empty text for an n not below
// the length).
ZenItem& ShiftRight(ZenItem& result, const ZenItem& left, const ZenItem& right);
// '&', '|', '^': bools, numbers, and texts as sets of their bytes: '&' keeps
// the left's bytes that occur in the right; '|' appends the right's bytes
// that do not occur in the left; '^' keeps the left's bytes that do not
// occur in the right and appends the right's that do not occur in the left.
// Order and repeats of the kept bytes stay.
ZenItem& BitAnd(ZenItem& result, const ZenItem& left, const ZenItem& right);
ZenItem& BitOr(ZenItem& result, const ZenItem& left, const ZenItem& right);
ZenItem& BitXor(ZenItem& result, const ZenItem& left, const ZenItem& right);
// AND and OR of two bools (both operands are already evaluated).
ZenItem& LogicalAnd(ZenItem& result, const ZenItem& left, const ZenItem& right);
ZenItem& LogicalOr(ZenItem& result, const ZenItem& left, const ZenItem& right);
// A comparison by token code, giving a bool. Values of one type compare:
// undef equal to undef, texts and regexps by their text forms as unsigned
// bytes, binaries by their bytes (a prefix is smaller), bools, numbers and
// datetimes by their numbers; lists, objects and hashes only for equality.
// '==' and '!=' with an undef side (or one without value) against another
// type give false and true; any other pair of types loses the result's name
// and value and records "Cannot logically compare ...". A code that is no
// comparison raises the failed assertion W001.
ZenItem& Compare(ZenItem& result, const ZenItem& left, int token, const ZenItem& right);
// '(' word ')' operand, the word without regard to case: a type (bool, num,
// number, int, date, time, datetime, string, list, binary, hash, regex,
// regexp) converts by ZenItem::Cast; "int" then truncates toward zero with
// precision 0, "date" drops the time of day, "time" the date. An output
// encoding (none, html, url, sql, quote, rtf) encodes by ZenItem::Encode.
// The strictness words (strict, nostrict, nonstrict, notstrict) convert
// nothing and only require a variable operand.
ZenItem& CastTo(ZenItem& result, const ZenItem& operand, const char* word);

// Unary '-' of a number, keeping its precision.
ZenItem& Negate(ZenItem& result, const ZenItem& operand);
// NOT of a bool; of a number, 1 when it truncates to 0, else 0, with
// precision 9.
ZenItem& Not(ZenItem& result, const ZenItem& operand);

// Readings of a holder's value the evaluator needs.
// The compiled pattern of a regexp value; null for other types and without value.
const ZenRegexp* GetRegexp(const ZenItem& holder);
// The value's precision; 0 without value.
int GetPrecision(const ZenItem& holder);
// The value's source line; 0 without value.
int GetSourceLine(const ZenItem& holder);

}  // namespace zenop
