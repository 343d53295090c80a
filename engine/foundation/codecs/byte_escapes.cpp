/*
 * Keeps, for every byte value, either a mark that it stays or a short replacement text with its
 * length. The escaping calls first look for the first byte to replace; what lies before it is
 * copied as a block, and the rest is measured, then written in one pass. Measuring and writing
 * read the same table, so the size reserved is exactly what gets filled.
 */
#include "engine/foundation/codecs/byte_escapes.h"

#include <cstring>
#include <new>

#include "engine/foundation/text/cexception.h"

// Only the lengths are set, as replacement_ is read just for bytes whose length is not kStays.
ByteEscapes::ByteEscapes() noexcept { std::memset(length_, kStays, sizeof length_); }

void ByteEscapes::Set(unsigned char byte, std::string_view replacement) {
  if (replacement.size() > kMaxReplacement) throw CInvalidArgException("escape replacement too long");
  std::memcpy(replacement_[byte], replacement.data(), replacement.size());
  // A length of 0 is valid and drops the byte; with at most 8 characters the length cannot be
  // mistaken for kStays (0xFF).
  length_[byte] = static_cast<uint8_t>(replacement.size());
}

void ByteEscapes::Prefix(unsigned char byte, char escape) {
  const char pair[2] = {escape, static_cast<char>(byte)};
  Set(byte, std::string_view(pair, 2));
}

size_t ByteEscapes::FirstReplaced(std::string_view in) const {
  size_t first = 0;
  while (first < in.size() && !Replaces(static_cast<unsigned char>(in[first]))) ++first;
  return first;
}

size_t ByteEscapes::EscapedSize(std::string_view in) const {
  size_t size = 0;
  for (const char c : in) {
    const uint8_t length = length_[static_cast<unsigned char>(c)];
    size += length == kStays ? 1 : length;
  }
  if (size > static_cast<size_t>(INT32_MAX - 1)) throw std::bad_alloc();
  return size;
}

void ByteEscapes::WriteEscaped(std::string_view in, char* out) const {
  for (const char c : in) {
    const unsigned char byte = static_cast<unsigned char>(c);
    const uint8_t length = length_[byte];
    if (length == kStays) {
      *out++ = c;
    } else {
      std::memcpy(out, replacement_[byte], length);
      out += length;
    }
  }
}

void ByteEscapes::AppendEscapedFrom(GStr& out, std::string_view text, size_t first) const {
  const std::string_view rest = text.substr(first);
  const size_t before = static_cast<size_t>(out.GetLength());
  // For out "ab", text "x<y", first 1 and "<" becoming "&lt;": 2 + 1 + 5 = 8 characters.
  const size_t size = before + first + EscapedSize(rest);
  if (size > static_cast<size_t>(INT32_MAX - 1)) throw std::bad_alloc();
  char* buffer = out.GetBuffer(static_cast<int>(size));
  std::memcpy(buffer + before, text.data(), first);
  WriteEscaped(rest, buffer + before + first);
  out.ReleaseBuffer(static_cast<int>(size));
}

void ByteEscapes::Apply(GStr& text) const {
  const size_t first = FirstReplaced(text.view());
  if (first == static_cast<size_t>(text.GetLength())) return;
  // The view passed below still points into text, so the result is built apart and moved in at the
  // end.
  GStr result;
  AppendEscapedFrom(result, text.view(), first);
  text = std::move(result);
}

void ByteEscapes::AppendTo(GStr& out, std::string_view text) const {
  // A text without a byte replaced goes out in a single append.
  const size_t first = FirstReplaced(text);
  if (first < text.size()) {
    AppendEscapedFrom(out, text, first);
    return;
  }
  if (text.size() > static_cast<size_t>(INT32_MAX - 1 - out.GetLength())) throw std::bad_alloc();
  out.Append(text.data(), static_cast<int>(text.size()));
}
