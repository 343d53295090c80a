// Fixed-width fields as printf's "%-*s", "%*s", "%*ld", "%*.*f" and "%lX"
// write them, appended without a format run: for the lines written on every
// request, where a format run costs more than the rest of the line. Widths
// are 0 or more; a longer text is never cut.
#pragma once

#include <string>
#include <string_view>

// `text` padded with blanks on the right to `width` ("%-*s").
void AppendLeftAligned(std::string& out, std::string_view text, int width);
// `text` padded with blanks on the left to `width` ("%*s").
void AppendRightAligned(std::string& out, std::string_view text, int width);
// A whole number padded with blanks on the left to `width` ("%*ld").
void AppendNumber(std::string& out, long number, int width);
// A number with `decimals` digits after the point, rounded as printf rounds,
// padded with blanks on the left to `width` ("%*.*f").
void AppendFixed(std::string& out, double number, int decimals, int width);
// Upper-case hexadecimal digits ("%lX").
void AppendUpperHex(std::string& out, unsigned long number);
