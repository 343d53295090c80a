// "$" references in texts: page text, tag attributes, the templates of
// coded errors, statement texts. After a "$":
//   "{" expression "}"  the expression's value (brackets, parentheses and
//                       quoted strings may nest inside);
//   "[" name "]"        the variable of that name, which must exist;
//   a variable reference (ScanReference: an optional "(...)" prefix, a name,
//                       ".member" parts, a trailing "(...)" or "[...]")
//                       evaluated as an expression.
// "\$" stands for a "$"; a "$" that forms no reference writes nothing.
//
// Values are written as their text form, quoted for output by a quoting
// code (ZenEncoding: 0 none, 1 html, ...) unless already quoted. Errors:
// S003 ("pair") for "${" or "$[" without its closing bracket, S027 ("var")
// for a missing bracketed variable, and the expression's own error; the
// output keeps what was written before the failure.
//
// Runs on the request's thread, with drivers from its pool.
#pragma once

#include "engine/foundation/text/gstr.h"
#include "engine/values/host/values_request.h"

// One reference: `text` is what follows the "$"; `length` the reference's
// length when known, else -1. Appends the value and returns the characters
// consumed (brackets included; 0 when nothing forms a reference). With
// `warn`, a value of a type that has no plain text form (bool, identifier,
// list, object, hash, regexp) writes "WARNING: Expression evaluated to %s at
// %s" to the trace. Errors raise GFatalExc, reported at once.
int ExpandReference(ValuesRequest& request, GStr& out, const char* text, int quoting, int length, bool warn);

// A reference cut out of its text before, for texts expanded again and
// again (a prepared page part's): `form` is the character after the "$"
// ('{', '[', or that of a variable reference; NUL writes nothing) and
// `expression` what ExpandReference reads there (inside the brackets, or
// the reference itself) as a text of its own, which the parse cache then
// finds by its address. Written and raised as ExpandReference does; a
// reference that is one plain variable name found in the innermost scope
// is read there without a parse.
void ExpandCutReference(ValuesRequest& request, GStr& out, char form, const GStr& expression, int quoting,
                        bool warn);

// The first step of ExpandCutReference alone: a cut reference that is one
// plain variable name found in the innermost scope is appended, read there,
// and true returned; anything else (a bracket, another expression, a name
// found elsewhere) appends nothing and returns false. Such a read only
// reads a stored value, so a caller may gather it with text it has not
// written yet, where an expression may write to the answer or read it.
bool ExpandCutName(GStr& out, char form, const GStr& expression, int quoting, bool warn);
// The rest of ExpandCutReference, for a reference ExpandCutName did not
// take: read by its path in brackets, else evaluated.
void ExpandCutExpression(ValuesRequest& request, GStr& out, char form, const GStr& expression, int quoting,
                         bool warn);

// The text with every reference replaced (ExpandReference).
GStr ExpandText(ValuesRequest& request, const GStr& text, int quoting, bool warn);

// One reference, unquoted; errors raise GFuncExc, with the thread's location
// as "location" while it runs a page part.
int ExpandVariable(ValuesRequest& request, GStr& out, const char* text);

// The text with every reference replaced unquoted (ExpandVariable). While a
// reference is evaluated, the thread's current line is the line of the text
// it stands on (counted from 1); the line before is restored at the end.
GStr ExpandVariables(ValuesRequest& request, const GStr& text);
