// The case of ASCII letters only, as GStr's MakeUpper and MakeLower change
// it and as tolower and toupper do in the "C" locale the programs run in;
// every other byte stays.
#pragma once

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
