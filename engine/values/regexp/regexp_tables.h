// The character tables of every regular expression the engine compiles.
//
// PCRE2 takes its idea of letters, digits, white space and case from a table
// block; pcre2_maketables would build it from the process locale, in which
// the 1252 bytes of Ä and ä are no letters. These tables come from the
// engine's own 1252 classes (engine/foundation/text/cp1252_chars.h), so \w,
// [[:alpha:]] and caseless matching treat 1252 letters as letters and ä
// matches Ä without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>

// One character classification, as the table builder asks for it.
struct CharClasses {
  bool (*is_upper)(unsigned char);
  bool (*is_lower)(unsigned char);
  bool (*is_alpha)(unsigned char);
  bool (*is_digit)(unsigned char);
  bool (*is_xdigit)(unsigned char);
  bool (*is_space)(unsigned char);
  bool (*is_punct)(unsigned char);
  bool (*is_cntrl)(unsigned char);
  bool (*is_graph)(unsigned char);
  bool (*is_print)(unsigned char);
  unsigned char (*to_lower)(unsigned char);
  unsigned char (*to_upper)(unsigned char);
};

// Size of a PCRE2 table block: lower case, flipped case, ten class bitmaps,
// character types.
constexpr size_t kRegexpTablesSize = 256 + 256 + 320 + 256;

// Fills `tables` (kRegexpTablesSize bytes) in PCRE2's layout from `classes`.
void BuildRegexpTables(const CharClasses& classes, uint8_t* tables);

// The tables of the 1252 classes, built once; they live as long as the process.
const uint8_t* Cp1252RegexpTables();
