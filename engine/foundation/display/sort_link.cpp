/*
 * Builds the header link of a sortable column from the current sort letters. The column's letter
 * goes to the front, in flipped case if it already led, and up to three current letters follow as
 * lesser keys. With column 'n', "Nabcd" gives "nabc" and "abcd" also gives "nabc".
 */
#include "engine/foundation/display/sort_link.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/codecs/url_codec.h"

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

char FlipCase(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  return AsciiLower(c);
}

// Up to three sort letters after the first `skip`, URL-encoded.
GStr EncodedLetters(const char* sort, size_t skip) {
  const size_t length = std::strlen(sort);
  // Clamping the start to the length keeps the pointer inside the string and stops the unsigned
  // subtraction below from wrapping.
  const size_t start = std::min(skip, length);
  GStr letters(sort + start, static_cast<int>(std::min<size_t>(3, length - start)));
  UrlEncode(letters);
  return letters;
}

GStr EncodedLetter(char letter) {
  GStr text(letter, 1);
  UrlEncode(text);
  return text;
}

}  // namespace

GStr SortLink(const char* label, char column, const char* sort, const char* more_query) {
  if (!label) label = "";
  if (!sort) sort = "";
  if (!more_query) more_query = "";
  if (sort[0] && AsciiLower(sort[0]) == AsciiLower(column)) {
    return GStr::Format("<a href=\"?sort=%s%s%s\"><b>%s</b></a>", EncodedLetter(FlipCase(sort[0])).c_str(),
                        EncodedLetters(sort, 1).c_str(), more_query, label);
  }
  return GStr::Format("<a href=\"?sort=%s%s%s\">%s</a>", EncodedLetter(column).c_str(),
                      EncodedLetters(sort, 0).c_str(), more_query, label);
}
