/*
 * Classifies and case-maps single bytes of Windows-1252 text from one table built at compile time.
 * A byte has a set of class bits and a lower and an upper counterpart; the class tests look at the
 * bits through Has, and the text functions apply ToLower or IsUpper byte by byte. The table never
 * changes at run time, so threads can read it without a lock.
 */
#include "engine/foundation/text/cp1252_chars.h"

#include <array>
#include <cstdint>

namespace cp1252 {
namespace {

// Bits, because a byte may be in several classes: '7' is kDigit and kXDigit, a tab kSpace and
// kCntrl.
enum : uint16_t {
  kUpper = 1 << 0,
  kLower = 1 << 1,
  kOtherLetter = 1 << 2,  // a letter without case: ª º
  kDigit = 1 << 3,
  kXDigit = 1 << 4,
  kSpace = 1 << 5,
  kCntrl = 1 << 6,
  kPunct = 1 << 7,
  kBlank = 1 << 8,  // printable white space: the blank and the no-break space
};

struct Table {
  std::array<uint16_t, 256> classes{};
  std::array<unsigned char, 256> lower{};
  std::array<unsigned char, 256> upper{};
};

constexpr Table MakeTable() {
  Table t;
  // Every byte starts as its own counterpart, so bytes without case come back unchanged.
  for (int c = 0; c < 256; ++c) {
    t.lower[c] = static_cast<unsigned char>(c);
    t.upper[c] = static_cast<unsigned char>(c);
  }
  auto pair = [&t](int upper, int lower) {
    t.classes[upper] |= kUpper;
    t.classes[lower] |= kLower;
    t.lower[upper] = static_cast<unsigned char>(lower);
    t.upper[lower] = static_cast<unsigned char>(upper);
  };
  for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 0x20);
  // Stops before 0xDF: plus 0x20 that would be 0xFF, which belongs to 0x9F. 0xD7 and 0xF7 are
  // signs, not letters, and stay unpaired.
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7) pair(c, c + 0x20);
  }
  pair(0x8A, 0x9A);  // Š š
  pair(0x8C, 0x9C);  // Œ œ
  pair(0x8E, 0x9E);  // Ž ž
  pair(0x9F, 0xFF);  // Ÿ ÿ
  for (int c : {0x83, 0xB5, 0xDF}) t.classes[c] |= kLower;  // ƒ µ ß
  for (int c : {0xAA, 0xBA}) t.classes[c] |= kOtherLetter;  // ª º
  for (int c = '0'; c <= '9'; ++c) t.classes[c] |= kDigit | kXDigit;
  for (int c = 'A'; c <= 'F'; ++c) t.classes[c] |= kXDigit, t.classes[c + 0x20] |= kXDigit;
  for (int c : {'\t', '\n', '\v', '\f', '\r'}) t.classes[c] |= kSpace;
  for (int c : {0x20, 0xA0}) t.classes[c] |= kSpace | kBlank;
  for (int c = 0; c < 0x20; ++c) t.classes[c] |= kCntrl;
  for (int c : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) t.classes[c] |= kCntrl;
  // Must come last: whatever has no class by now becomes punctuation, so a letter or space set
  // later would count as punctuation too.
  for (int c = 0x21; c < 256; ++c) {
    if (t.classes[c] == 0) t.classes[c] = kPunct;
  }
  return t;
}

constexpr Table kTable = MakeTable();

bool Has(unsigned char c, uint16_t bits) noexcept { return (kTable.classes[c] & bits) != 0; }

}  // namespace

bool IsUpper(unsigned char c) noexcept { return Has(c, kUpper); }
bool IsLower(unsigned char c) noexcept { return Has(c, kLower); }
bool IsAlpha(unsigned char c) noexcept { return Has(c, kUpper | kLower | kOtherLetter); }
bool IsDigit(unsigned char c) noexcept { return Has(c, kDigit); }
bool IsXDigit(unsigned char c) noexcept { return Has(c, kXDigit); }
bool IsAlnum(unsigned char c) noexcept { return Has(c, kUpper | kLower | kOtherLetter | kDigit); }
bool IsSpace(unsigned char c) noexcept { return Has(c, kSpace); }
bool IsCntrl(unsigned char c) noexcept { return Has(c, kCntrl); }
bool IsPunct(unsigned char c) noexcept { return Has(c, kPunct); }
bool IsGraph(unsigned char c) noexcept { return Has(c, kUpper | kLower | kOtherLetter | kDigit | kPunct); }
// A tab has kSpace but not kBlank, and so is not printable.
bool IsPrint(unsigned char c) noexcept { return IsGraph(c) || Has(c, kBlank); }

unsigned char ToLower(unsigned char c) noexcept { return kTable.lower[c]; }
unsigned char ToUpper(unsigned char c) noexcept { return kTable.upper[c]; }

GStr Lower(std::string_view text) {
  GStr result(text);
  const int length = result.GetLength();
  // GetBuffer gives even an empty text a writable buffer; passing the length to ReleaseBuffer
  // keeps NULs within the text.
  char* p = result.GetBuffer(length);
  for (int i = 0; i < length; ++i) p[i] = static_cast<char>(ToLower(static_cast<unsigned char>(p[i])));
  result.ReleaseBuffer(length);
  return result;
}

bool HasUpper(std::string_view text) noexcept {
  for (const char c : text) {
    if (IsUpper(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// The sizes can decide first, since folding maps one byte to one byte.
bool EqualNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLower(static_cast<unsigned char>(a[i])) != ToLower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace cp1252
