#include "engine/core/trace/trace_masking.h"

#include <strings.h>

#include <cstring>

#include "engine/foundation/text/password_items.h"

namespace {

constexpr const char* kMask = "***";
constexpr const char* kSecretHeaders[] = {"cookie:", "set-cookie:"};

bool IsLineEnd(char ch) { return ch == '\n' || ch == '\r'; }

// The length of a secret header's name and colon at `at`, 0 when none begins there.
int SecretHeaderAt(const char* text, int length, int at) {
  for (const char* header : kSecretHeaders) {
    const int header_length = static_cast<int>(strlen(header));
    if (at + header_length <= length && strncasecmp(text + at, header, header_length) == 0) return header_length;
  }
  return 0;
}

// `text` with the value of every "Cookie:" and "Set-Cookie:" line masked.
GStr MaskSecretHeaders(const GStr& text) {
  const char* data = text.c_str();
  const int length = text.GetLength();
  GStr masked;
  int copied = 0;  // text before this position is already in `masked`
  for (int i = 0; i < length;) {
    int at = i;
    while (at < length && (data[at] == ' ' || data[at] == '\t')) ++at;
    int line_end = at;
    while (line_end < length && !IsLineEnd(data[line_end])) ++line_end;
    if (const int header = SecretHeaderAt(data, length, at)) {
      int value_start = at + header;
      while (value_start < length && (data[value_start] == ' ' || data[value_start] == '\t')) ++value_start;
      if (line_end > value_start) {
        masked.Append(data + copied, value_start - copied);
        masked += kMask;
        copied = line_end;
      }
    }
    i = line_end < length ? line_end + 1 : length;
  }
  if (copied == 0) return text;
  masked.Append(data + copied, length - copied);
  return masked;
}

}  // namespace

GStr MaskTraceSecrets(const GStr& text) { return MaskPasswordItems(MaskSecretHeaders(text)); }
