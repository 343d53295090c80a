// The "&"-separated name=value pairs of a query string or URL-encoded body
// stored as string variables of a scope (the "input" scope of a request).
#pragma once

class GScope;

// Stores each pair, name and value URL-decoded ("+" a blank, "%xx",
// "%uXXXX"), with the scope's set operation (forced); a piece without "="
// has the empty value, a piece between two "&" stores an empty name. What a
// repeated name does is the scope's rule. Returns the number of pieces; a
// trailing "&" ends the text. Nothing for a null scope or text.
int ParseQueryInto(GScope* scope, const char* text);
