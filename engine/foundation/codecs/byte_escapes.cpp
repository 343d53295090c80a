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

void ByteEscapes::Apply(GStr& text) const {
  const std::string_view in = text.view();
  size_t first = 0;
  while (first < in.size() && !Replaces(static_cast<unsigned char>(in[first]))) ++first;
  if (first == in.size()) return;

  size_t size = first;
  for (size_t i = first; i < in.size(); ++i) {
    const uint8_t length = length_[static_cast<unsigned char>(in[i])];
    size += length == kStays ? 1 : length;
  }
  if (size > static_cast<size_t>(INT32_MAX - 1)) throw std::bad_alloc();

  GStr result;
  char* out = result.GetBuffer(static_cast<int>(size));
  std::memcpy(out, in.data(), first);
  char* at = out + first;
  for (size_t i = first; i < in.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(in[i]);
    const uint8_t length = length_[byte];
    if (length == kStays) {
      *at++ = static_cast<char>(byte);
    } else {
      std::memcpy(at, replacement_[byte], length);
      at += length;
    }
  }
  result.ReleaseBuffer(static_cast<int>(size));
  text = std::move(result);
}
