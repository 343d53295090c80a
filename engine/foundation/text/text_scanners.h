// Scanners of expression text: identifiers, variable references and brackets.
//
// Name-start characters are A-Z, a-z and '_'; name characters add 0-9. The
// texts are NUL-terminated; every result is a length or an index into them.
#pragma once

// Index of the character that closes the opener at text[0]: '"' '"', '\'' '\'',
// '(' ')', '<' '>', '[' ']', '{' '}'. -1 when text[0] opens nothing, 0 when the
// text ends first. A backslash escapes the next character. Inside ( [ { <
// groups quotes, and nested openers of the same kind (not '<'), are skipped as
// nested groups; inside < and { groups "//" starts a comment that ends at the
// line end, or at the closer itself, which then closes the group. Nesting of
// any depth is scanned in constant stack.
int FindClosing(const char* text);

// Length of the identifier at the start of the text. With `scope_prefix` and
// a "::" followed by a name-start character in the text, the part before it
// must be empty, only dots or an identifier (else that part's valid leading
// identifier is the result), and scanning goes on after the "::". With
// `need_name_start`, a text not starting with a name-start character ends the
// scan there. With `dotted_rest`, a '.' after the name takes the whole rest.
int ScanIdentifier(const char* text, bool need_name_start, bool scope_prefix, bool dotted_rest);

// Length of a variable reference: an optional leading "(...)" group, an
// identifier with an optional scope prefix, any ".name" member parts (a '.'
// not followed by a name-start character counts as one character), and an
// optional trailing "(...)" or "[...]" group.
int ScanReference(const char* text);
