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
  // A NUL byte ends the value, and with it any escape it cuts short: the
  // whole value "%u%41" then stays as written, and so does the piece.
  const auto emit = [text](char c) {
    if (text != nullptr) text->push_back(c == '+' ? ' ' : c);
  };
  const void* nul = memchr(bytes, '\0', static_cast<size_t>(length));
  const int end = nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - bytes) : length;
  for (int at = 0; at < end;) {
    if (bytes[at] != '%') {
      emit(bytes[at]);
      ++at;
      continue;
    }
    const bool unit = at + 1 < end && (bytes[at + 1] == 'u' || bytes[at + 1] == 'U');
    const int escape_length = unit ? kLongestUrlEscape : 3;
    if (end - at < escape_length) {
      if (end == length) return at;  // the rest of the escape may still come
      while (at < end) emit(bytes[at++]);  // decoding stops: the rest stays as written
      break;
    }
    const long long value = unit ? HexValue(bytes + at + 2, 4) : HexValue(bytes + at + 1, 2);
    if (value < 0) {
      emit('%');  // no escape: the "%" stays as written
      ++at;
      continue;
    }
    const char decoded = unit ? platform::UnicodeToCp1252(static_cast<char32_t>(value)) : static_cast<char>(value);
    if (text != nullptr) text->push_back(decoded);
    at += escape_length;
  }
  if (end == length) return length;
  if (text != nullptr) text->push_back('\0');  // where the caller cuts the value
  return end + 1;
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
