// The operations of the expression language on variables: reading a
// variable of the current request, indirection, member access with '.',
// list indexing with '[ ]', hash indexing with '{ }', assignment, and
// increment and decrement. The evaluating parser calls one per reduction.
//
// Each works in place on the holder of the left (or only) operand, which
// becomes the result, and returns it. A holder that stands for a variable
// or a part of one carries its path as its name, in lower case: the
// variable ("scope::name" or "name"), then per member '.' and the member's
// name, the key, or '#' and a list index in decimal ("order.lines.#2"). In
// keys and element names taken from values, '.', '#' and '\' are escaped
// with '\'. Assign stores along that path; a holder without name is a
// temporary value.
//
// Language errors never raise: the operation records S004 "Expression
// error" with the message as "errmsg" in the holder, and the evaluator
// raises it. A GFuncExc from a variable or property read is recorded the
// same way (its own error); scope errors of a store and every other
// exception pass on.
//
// Lookahead: the parser's lookahead token code, or kNoLookahead when it has
// read none yet; then the raw text after the current token tells whether an
// assignment follows (AssignmentFollows). An access that an assignment
// follows prepares an empty holder with the path instead of reading, and a
// following "+=" or "-=" lets a missing member or element count as undef.
//
// Strict misses: a member, element or key that is missing (and a variable
// that is no list under '[ ]') is an error when the scanner's strictness is
// above 0, none when below 0; at 0 the scope named by the holder's name
// (before its first ':', else the innermost scope ".") decides by its strict
// flag, and a holder without name misses without error. A miss without error
// gives undef.
//
// Source span of the result: start of the left operand, end of the right
// one (the identifier, index or key), line of the left operand (member
// access) or of the right one (indexes). An access refused for the type of
// the left operand writes (left end, right start, right line) into the left
// value, to point between the two.
#pragma once

#include "engine/values/access/scanner_view.h"
#include "engine/values/model/zen_item.h"

struct VariableSlot;

namespace zenop {

// The lookahead code when the parser has read no lookahead token yet.
constexpr int kNoLookahead = -2;

// The name of a method's result (call_operators.h). Assign refuses a holder
// whose name begins with it: the object it came from is gone.
constexpr const char* kTemporaryObjectName = "[*temporary object*]";

// What AssignmentFollows finds after an access.
enum AssignmentAhead : int {
  kNoAssignment = 0,
  kAssignment = 1,               // '=' (and not "==")
  kAddOrSubtractAssignment = 2,  // "+=" or "-="
};

// With a lookahead token: kAssignment when it is '=', else kNoAssignment.
// Without one: the raw text after the current token, skipping blanks, tabs,
// CR and LF: '=' not followed by '=' is kAssignment, "+=" or "-=" is
// kAddOrSubtractAssignment.
AssignmentAhead AssignmentFollows(int token, const ScannerView& scanner);

// An identifier operand (the holder named by the variable): the variable's
// value shared, or undef when missing; the holder is named by the variable.
// Followed by an assignment it stays as it is. Without request: undef and
// "No active request found". A following "+=" or "-=" reads leniently.
// A caller that looks the same name up again (a compiled expression) may
// give a `slot` that keeps where the variable was found (scope_stack.h).
ZenItem& LookupVariable(ZenItem& holder, int token, const ScannerView& scanner, VariableSlot* slot = nullptr);

// '$' operand: an identifier is first read as a variable; a string's text
// (lower case) then names the variable read (LookupVariable). Anything else
// is "Indirection must be a string!".
ZenItem& Indirect(ZenItem& holder, int token, const ScannerView& scanner);

// holder '.' identifier: a list element by name (without regard to case), a
// hash entry by exact key, an object's property. A holder without value, or
// one without name that is neither list nor object, has no members.
ZenItem& MemberAccess(ZenItem& holder, const ZenItem& identifier, int token, const ScannerView& scanner);
// The same for a holder of an object value that no assignment follows:
// the object's property.
ZenItem& PropertyRead(ZenItem& holder, const ZenItem& identifier);

// holder '[' index ']': a list element by number (truncated toward zero;
// negative and too large ones miss) or by name (without regard to case).
ZenItem& ArrayIndex(ZenItem& holder, const ZenItem& index, int token, const ScannerView& scanner);

// holder '{' key '}': a hash entry by the key's text in lower case (keys are
// exact, so only lower-case keys are reached). A variable without value or
// undef first becomes an empty hash and is stored so, even when read.
ZenItem& HashIndex(ZenItem& holder, const ZenItem& key, int token, const ScannerView& scanner);

// holder '=' right: the holder takes the right value (shared; its span then
// runs from the left start to the right end), and the variable of the
// holder's name in the current request takes that value. `right` may be the
// holder itself. Refused: a holder without name or named by a method's
// result ("[*temporary object*]"), no request, a name that is no variable
// name, a scope that takes no store. With a `slot`, a store of a plain
// lower-case name keeps where the variable lies (ScopeStack::SetWord).
ZenItem& Assign(ZenItem& holder, const ZenItem& right, VariableSlot* slot = nullptr);

// Whether `name` is one plain word in lower case (letters, digits and '_'
// after a letter or '_'; no scope part, no member), which a scope stores
// under that very name (GScope::SetWord).
bool IsLowerWord(const GStr& name);

// "++" (step +1) and "--" (step -1) of a variable: undef becomes the number
// step (precision 0), a number gets step added, a datetime step days
// (precision 0); the result is stored (Assign). A value without name is a
// constant and is refused.
ZenItem& IncDec(ZenItem& holder, int step);

}  // namespace zenop
