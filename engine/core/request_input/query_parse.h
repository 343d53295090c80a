// The "&"-separated name=value pairs of a query string or URL-encoded body
// stored as string variables of a scope (the "input" scope of a request).
#pragma once

#include <string_view>

class GScope;

// Stores each pair, name and value URL-decoded ("+" a blank, "%xx",
// "%uXXXX") up to a NUL (url_value_cut.h), with the scope's set operation
// (forced); a piece without "=" has the empty value, a piece between two "&"
// stores an empty name. What a repeated name does is the scope's rule.
// Returns the number of pieces; a trailing "&" ends the text. Nothing for a
// null scope.
int ParseQueryInto(GScope* scope, std::string_view text);
// The same for a NUL-terminated text; nothing for a null text.
int ParseQueryInto(GScope* scope, const char* text);
