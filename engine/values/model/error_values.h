// Coded errors (GErrMsg) seen as values of the language: an attribute that is
// a value, and the named list in which errors reach the request's error list
// and the templates' error handlers. They live here, above the errors layer,
// because they need the values.
#pragma once

#include "common/refptr.h"
#include "engine/foundation/errors/gerrmsg.h"

class ZenItem;

// Sets the attribute `name` to `value` (shared, not copied; its text form is
// what the message texts show); an existing attribute changes only when
// `replace`.
void SetAttrItem(GErrMsg& error, const char* name, const refptr<ZenItem>& value, bool replace = true);

// A new holder of the attribute's value: a number, the value itself
// (shared), or the text.
refptr<ZenItem> AttributeItem(const ErrorAttribute& attribute);

// Expands the texts when needed, then a new list of named elements in this
// order: "code" (string), "type", "level" (numbers), "field", "error" (the
// message), "info" (the details), "debug" (strings), "location" (when the
// attribute exists) and "attrs", a list holding a copy of every attribute
// under its name.
refptr<ZenItem> ToHash(GErrMsg& error);
