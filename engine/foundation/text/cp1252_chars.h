// Character classes and case of the system code page, Windows-1252.
//
// Engine text is 8-bit 1252 everywhere, so lower-casing names, comparing them
// without regard to case and the character tables of regular expressions all
// use this one table and never the process locale (a UTF-8 locale would see
// the bytes of Ä and ä as no letters at all).
//
// Letters: A-Z, a-z, the accented letters À-ÿ (not × and ÷), Š Œ Ž Ÿ š œ ž,
// ƒ, ª, µ, º. Upper and lower case pair A-Z with a-z, À-Þ with à-þ, Š Œ Ž
// with š œ ž and Ÿ (0x9F) with ÿ (0xFF); ß, ƒ, µ, ª and º have no other case.
// Digits and hexadecimal digits are ASCII only. White space: tab, line feed,
// vertical tab, form feed, carriage return, blank and the no-break space
// (0xA0). Control characters: 0x00-0x1F, 0x7F and the five bytes 1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D). Every other byte from 0x21 up is
// punctuation (the euro sign, quotes, dashes, currency and other signs).
#pragma once

#include <string_view>

#include "engine/foundation/text/gstr.h"

namespace cp1252 {

bool IsUpper(unsigned char c) noexcept;
bool IsLower(unsigned char c) noexcept;
bool IsAlpha(unsigned char c) noexcept;
bool IsDigit(unsigned char c) noexcept;
bool IsXDigit(unsigned char c) noexcept;
bool IsAlnum(unsigned char c) noexcept;
bool IsSpace(unsigned char c) noexcept;
bool IsCntrl(unsigned char c) noexcept;
bool IsPunct(unsigned char c) noexcept;
bool IsGraph(unsigned char c) noexcept;  // letters, digits and punctuation
bool IsPrint(unsigned char c) noexcept;  // graph, the blank and the no-break space

unsigned char ToLower(unsigned char c) noexcept;
unsigned char ToUpper(unsigned char c) noexcept;

// The text with every letter in lower case.
GStr Lower(std::string_view text);
// Whether the text holds an upper-case letter, i.e. whether Lower changes it.
bool HasUpper(std::string_view text) noexcept;
// Equal when the texts are equal letter by letter without regard to case.
bool EqualNoCase(std::string_view a, std::string_view b) noexcept;

}  // namespace cp1252
