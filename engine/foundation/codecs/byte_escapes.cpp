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
  size_t first = 0;
  while (first < in.size() && !Replaces(static_cast<unsigned char>(in[first]))) ++first;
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
  // One pass. Up to the first byte replaced nothing is copied: a text
  // without one goes out in a single append.
  const char* run = text.data();
  const char* const end = run + text.size();
  const char* at = run;
  while (at != end && length_[static_cast<unsigned char>(*at)] == kStays) ++at;
  if (at == end) {
    if (text.size() > static_cast<size_t>(INT32_MAX - 1)) throw std::bad_alloc();
    out.Append(text.data(), static_cast<int>(text.size()));
    return;
  }
  // Then the buffer has room for the rest as it is and for a few escapes,
  // and grows when they need more; each run of bytes that stay is copied in
  // one go, and each replacement as a whole slot (the room keeps a slot
  // spare for it).
  constexpr size_t kLongest = static_cast<size_t>(INT32_MAX - 1);
  constexpr size_t kSpare = 4 * kMaxReplacement;
  const size_t kept = static_cast<size_t>(out.GetLength());
  if (text.size() + kSpare > kLongest - kept) throw std::bad_alloc();
  size_t room = kept + text.size() + kSpare;
  char* buffer = out.GetBuffer(static_cast<int>(room));
  size_t length = kept;
  for (; at != end; ++at) {
    const unsigned char byte = static_cast<unsigned char>(*at);
    const uint8_t replaced = length_[byte];
    if (replaced == kStays) continue;
    if (at != run) {
      std::memcpy(buffer + length, run, static_cast<size_t>(at - run));
      length += static_cast<size_t>(at - run);
    }
    run = at + 1;
    const size_t rest = static_cast<size_t>(end - run);
    if (length + kMaxReplacement + rest > room) {
      // As much again as is left, so that a text of many escapes grows its
      // buffer a few times only.
      const size_t wanted = length + kMaxReplacement + 2 * rest + kSpare;
      if (wanted > kLongest) {
        out.ReleaseBuffer(static_cast<int>(kept));
        throw std::bad_alloc();
      }
      room = wanted;
      out.ReleaseBuffer(static_cast<int>(length));
      buffer = out.GetBuffer(static_cast<int>(room));
    }
    std::memcpy(buffer + length, replacement_[byte], kMaxReplacement);
    length += replaced;
  }
  std::memcpy(buffer + length, run, static_cast<size_t>(end - run));
  out.ReleaseBuffer(static_cast<int>(length + static_cast<size_t>(end - run)));
}
