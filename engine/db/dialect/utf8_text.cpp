#include "engine/db/dialect/utf8_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/text/codepage.h"

namespace {

// The length of the sequence a UTF-8 lead byte starts; 1 for anything else,
// which the decoder then reads as one bad byte.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// The count of bytes at the end of text[0, length) that begin a sequence
// the text does not finish.
size_t IncompleteTail(const char* text, size_t length) {
  const size_t look = std::min<size_t>(3, length);
  for (size_t back = 1; back <= look; ++back) {
    const unsigned char byte = static_cast<unsigned char>(text[length - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    return SequenceLength(byte) > back ? back : 0;
  }
  return 0;
}

}  // namespace

bool IsAsciiText(std::string_view text) {
  // Eight bytes at a time: this runs over every text a database gives.
  const char* p = text.data();
  size_t left = text.size();
  for (; left >= sizeof(uint64_t); p += sizeof(uint64_t), left -= sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; left > 0; ++p, --left) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

std::string EngineTextToUtf8(std::string_view text) {
  return IsAsciiText(text) ? std::string(text) : platform::Cp1252ToUtf8(text);
}

GStr Utf8ToEngineText(std::string_view text) {
  return IsAsciiText(text) ? GStr(text) : GStr(std::string_view(platform::Utf8ToCp1252(text)));
}

size_t Utf8ToEngineTextInPlace(char* text, size_t length, bool keep_incomplete_tail, char* tail,
                               size_t* tail_length) {
  const size_t kept = keep_incomplete_tail ? IncompleteTail(text, length) : 0;
  const size_t body = length - kept;
  if (tail_length) *tail_length = kept;
  if (kept > 0) std::copy(text + body, text + length, tail);
  if (IsAsciiText(std::string_view(text, body))) return body;
  const std::string converted = platform::Utf8ToCp1252(std::string_view(text, body));
  std::copy(converted.begin(), converted.end(), text);
  return converted.size();
}
