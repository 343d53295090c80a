/*
 * Fills a PCRE2 table block from a set of character predicates and keeps one such block for the
 * 1252 character set. A single pass over the 256 byte values writes all four parts: both case
 * maps, the class bitmaps and the type bytes. The shared block is built on first use and handed
 * out read-only afterwards, so threads can use it together.
 */
#include "engine/values/regexp/regexp_tables.h"

#include <array>
#include <cstring>

#include "engine/foundation/text/cp1252_chars.h"

namespace {

// Offsets within the block and the bits of the character-type table, as
// PCRE2 reads them.
constexpr size_t kLowerCaseOffset = 0;
constexpr size_t kFlipCaseOffset = 256;
constexpr size_t kClassBitsOffset = 512;
constexpr size_t kCharTypesOffset = 512 + 320;

// Byte offsets into the bitmap part, 32 bytes (256 bits) per class; the last one ends at 288 + 32
// = 320.
enum ClassBitmap : size_t {
  kSpaceBits = 0,
  kXDigitBits = 32,
  kDigitBits = 64,
  kUpperBits = 96,
  kLowerBits = 128,
  kWordBits = 160,
  kGraphBits = 192,
  kPrintBits = 224,
  kPunctBits = 256,
  kCntrlBits = 288,
};

enum CharType : uint8_t {
  kTypeSpace = 0x01,
  kTypeLetter = 0x02,
  kTypeLowerLetter = 0x04,
  kTypeDigit = 0x08,
  kTypeWord = 0x10,
};

}  // namespace

void BuildRegexpTables(const CharClasses& cc, uint8_t* tables) {
  std::memset(tables, 0, kRegexpTablesSize);
  uint8_t* bits = tables + kClassBitsOffset;
  for (int i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);
    tables[kLowerCaseOffset + i] = cc.to_lower(c);
    // Lower-case letters go up, everything else through to_lower: 'a' gives 'A' and 'A' gives 'a'.
    tables[kFlipCaseOffset + i] = cc.is_lower(c) ? cc.to_upper(c) : cc.to_lower(c);

    const bool word = cc.is_alpha(c) || cc.is_digit(c) || c == '_';
    // Character i is bit i % 8 of byte i / 8 in its bitmap: 'A' (65) in kUpperBits sets bit 1 of
    // byte 96 + 8 = 104.
    auto set = [bits, i](ClassBitmap map) { bits[map + i / 8] |= static_cast<uint8_t>(1u << (i & 7)); };
    if (cc.is_digit(c)) set(kDigitBits);
    if (cc.is_upper(c)) set(kUpperBits);
    if (cc.is_lower(c)) set(kLowerBits);
    if (word) set(kWordBits);
    if (cc.is_space(c)) set(kSpaceBits);
    if (cc.is_xdigit(c)) set(kXDigitBits);
    if (cc.is_graph(c)) set(kGraphBits);
    if (cc.is_print(c)) set(kPrintBits);
    if (cc.is_punct(c)) set(kPunctBits);
    if (cc.is_cntrl(c)) set(kCntrlBits);

    // The bits add up: 'a' is a letter, lower case and a word character, so 0x02 + 0x04 + 0x10 =
    // 0x16.
    uint8_t type = 0;
    if (cc.is_space(c)) type |= kTypeSpace;
    if (cc.is_alpha(c)) type |= kTypeLetter;
    if (cc.is_lower(c)) type |= kTypeLowerLetter;
    if (cc.is_digit(c)) type |= kTypeDigit;
    if (word) type |= kTypeWord;
    tables[kCharTypesOffset + i] = type;
  }
}

const uint8_t* Cp1252RegexpTables() {
  static const std::array<uint8_t, kRegexpTablesSize> tables = [] {
    const CharClasses classes{cp1252::IsUpper, cp1252::IsLower, cp1252::IsAlpha, cp1252::IsDigit,
                              cp1252::IsXDigit, cp1252::IsSpace, cp1252::IsPunct, cp1252::IsCntrl,
                              cp1252::IsGraph, cp1252::IsPrint, cp1252::ToLower, cp1252::ToUpper};
    std::array<uint8_t, kRegexpTablesSize> built{};
    BuildRegexpTables(classes, built.data());
    return built;
  }();
  return tables.data();
}
