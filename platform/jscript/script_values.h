// Values between scripts and automation calls: JavaScript values to
// VARIANTs and back, and script text between UTF-16 and Duktape's strings.
//
// undefined <-> VT_EMPTY, null <-> VT_NULL, booleans <-> VT_BOOL, numbers
// -> VT_I4 when integral and within 32 bits (as JScript passes them), else
// VT_R8; every numeric VARIANT -> number; strings <-> VT_BSTR; Date <->
// VT_DATE (local time, as JScript converts it); a wrapped automation object
// <-> VT_DISPATCH; a one-dimensional array VARIANT -> Array. Functions,
// plain objects and arrays do not go out: the conversion fails.
//
// Every function here runs inside a Duktape call of the calling thread.
#pragma once

#include <string>

#include "duktape.h"
#include "platform/com/variant.h"

// UTF-16 to the CESU-8 Duktape keeps (each surrogate its own sequence, so
// a string of any UTF-16 units round-trips).
std::string Utf16ToScriptText(std::u16string_view text);
// Duktape's string bytes (CESU-8, or UTF-8 with four-byte sequences) to UTF-16.
std::u16string ScriptTextToUtf16(std::string_view text);

// The value at `index` into `out` (VT_EMPTY on entry); false when it has no
// VARIANT form. Never throws into the script.
bool ScriptValueToVariant(duk_context* context, duk_idx_t index, VARIANT& out);
// Pushes the script form of `value`; false (and nothing pushed) for a type
// with none.
bool PushVariant(duk_context* context, const VARIANT& value);

// The hidden property of a wrapper object that holds its IDispatch.
#define SCRIPT_DISPATCH_KEY DUK_HIDDEN_SYMBOL("dispatch")
