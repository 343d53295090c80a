#include "engine/core/request_input/url_value_cut.h"

#include <cstring>

#include "engine/foundation/codecs/hex_digits.h"
#include "engine/foundation/codecs/url_codec.h"
#include "platform/text/codepage.h"

int UrlPieceLength(const char* bytes, int length, std::string* text) {
  // Walks the escapes as decoding the whole value does. That decoding stops
  // at the first "%" that lacks bytes and leaves the rest as it is, so a
  // piece ends before the first "%" whose escape the held bytes lack: one
  // held whole is decoded, or stays (no escape), as in the whole value. A
  // piece decoded alone could differ ("%u%41" followed by more: "%uA").
  const auto emit = [text](char c) {
    if (text != nullptr) text->push_back(c);
  };
  for (int at = 0; at < length;) {
    if (bytes[at] != '%') {
      emit(bytes[at] == '+' ? ' ' : bytes[at]);
      ++at;
      continue;
    }
    if (at + 1 == length) return at;  // a "u" may follow
    const bool unit = bytes[at + 1] == 'u' || bytes[at + 1] == 'U';
    const int escape_length = unit ? kLongestUrlEscape : 3;
    if (length - at < escape_length) return at;
    const long long value = unit ? HexValue(bytes + at + 2, 4) : HexValue(bytes + at + 1, 2);
    if (value < 0) {
      emit('%');  // no escape: the "%" stays as written
      ++at;
      continue;
    }
    emit(unit ? platform::UnicodeToCp1252(static_cast<char32_t>(value)) : static_cast<char>(value));
    at += escape_length;
  }
  return length;
}

bool CutAtNul(std::string& text) {
  const size_t nul = text.find('\0');
  if (nul == std::string::npos) return false;
  text.resize(nul);
  return true;
}

std::string UrlDecodedUpToNul(const char* bytes, int length, bool& at_nul) {
  // Decoding never joins bytes across a NUL byte, so the bytes before it decode alone.
  const void* raw_nul = memchr(bytes, '\0', static_cast<size_t>(length));
  std::string text(bytes, raw_nul != nullptr ? static_cast<const char*>(raw_nul) : bytes + length);
  text.resize(UrlDecode(text.data(), text.size()));
  at_nul = CutAtNul(text) || raw_nul != nullptr;
  return text;
}
