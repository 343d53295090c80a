#include "engine/foundation/codecs/byte_escapes.h"

#include <cstring>
#include <new>

#include "engine/foundation/text/cexception.h"

ByteEscapes::ByteEscapes() noexcept { std::memset(length_, kStays, sizeof length_); }

void ByteEscapes::Set(unsigned char byte, std::string_view replacement) {
  if (replacement.size() > kMaxReplacement) throw CInvalidArgException("escape replacement too long");
  std::memcpy(replacement_[byte], replacement.data(), replacement.size());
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

void ByteEscapes::Apply(GStr& text) const {
  const std::string_view in = text.view();
  const size_t first = FirstReplaced(in);
  if (first == in.size()) return;

  const size_t size = first + EscapedSize(in.substr(first));
  GStr result;
  char* out = result.GetBuffer(static_cast<int>(size));
  std::memcpy(out, in.data(), first);
  WriteEscaped(in.substr(first), out + first);
  result.ReleaseBuffer(static_cast<int>(size));
  text = std::move(result);
}

void ByteEscapes::AppendTo(GStr& out, std::string_view text) const {
  // Up to the first byte replaced the text goes as it is: a text without one
  // in a single append, the rest measured and written once.
  const size_t first = FirstReplaced(text);
  const size_t before = static_cast<size_t>(out.GetLength());
  if (first == text.size()) {
    if (text.size() > static_cast<size_t>(INT32_MAX - 1) - before) throw std::bad_alloc();
    out.Append(text.data(), static_cast<int>(text.size()));
    return;
  }
  const std::string_view rest = text.substr(first);
  const size_t size = before + first + EscapedSize(rest);
  if (size > static_cast<size_t>(INT32_MAX - 1)) throw std::bad_alloc();
  char* buffer = out.GetBuffer(static_cast<int>(size));
  std::memcpy(buffer + before, text.data(), first);
  WriteEscaped(rest, buffer + before + first);
  out.ReleaseBuffer(static_cast<int>(size));
}
