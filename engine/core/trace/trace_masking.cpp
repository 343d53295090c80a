#include "engine/core/trace/trace_masking.h"

#include <strings.h>

#include <cstring>

namespace {

constexpr const char* kMask = "***";
constexpr const char* kSecretItems[] = {"pwd=", "password="};
constexpr const char* kSecretHeaders[] = {"cookie:", "set-cookie:"};

bool StartsWithNoCase(const char* text, int length, int at, const char* prefix) {
  const int prefix_length = static_cast<int>(strlen(prefix));
  return at + prefix_length <= length && strncasecmp(text + at, prefix, prefix_length) == 0;
}

bool IsLineEnd(char ch) { return ch == '\n' || ch == '\r'; }

// The end of an item value beginning at `start`: after its closing brace
// ("}}" stands for a brace inside), else at ';' or the line's end.
int ItemValueEnd(const char* text, int length, int start) {
  if (start < length && text[start] == '{') {
    for (int i = start + 1; i < length; ++i) {
      if (text[i] != '}') continue;
      if (i + 1 < length && text[i + 1] == '}') {
        ++i;
        continue;
      }
      return i + 1;
    }
    return length;
  }
  int end = start;
  while (end < length && text[end] != ';' && !IsLineEnd(text[end])) ++end;
  return end;
}

// The length of a secret header's name and colon at `at`, 0 when none begins there.
int SecretHeaderAt(const char* text, int length, int at) {
  for (const char* header : kSecretHeaders) {
    if (StartsWithNoCase(text, length, at, header)) return static_cast<int>(strlen(header));
  }
  return 0;
}

int SecretItemAt(const char* text, int length, int at) {
  if (text[at] != 'p' && text[at] != 'P') return 0;  // both item names begin with it
  for (const char* item : kSecretItems) {
    if (StartsWithNoCase(text, length, at, item)) return static_cast<int>(strlen(item));
  }
  return 0;
}

}  // namespace

GStr MaskTraceSecrets(const GStr& text) {
  const char* data = text.c_str();
  const int length = text.GetLength();
  GStr masked;
  int copied = 0;  // text before this position is already in `masked`
  bool line_start = true;
  for (int i = 0; i < length;) {
    int value_start = -1;
    int value_end = -1;
    if (line_start) {
      int at = i;
      while (at < length && (data[at] == ' ' || data[at] == '\t')) ++at;
      if (const int header = SecretHeaderAt(data, length, at)) {
        value_start = at + header;
        while (value_start < length && (data[value_start] == ' ' || data[value_start] == '\t')) ++value_start;
        value_end = value_start;
        while (value_end < length && !IsLineEnd(data[value_end])) ++value_end;
      }
    }
    if (value_start < 0) {
      if (const int item = SecretItemAt(data, length, i)) {
        value_start = i + item;
        value_end = ItemValueEnd(data, length, value_start);
      }
    }
    if (value_start >= 0 && value_end > value_start) {
      masked.Append(data + copied, value_start - copied);
      masked += kMask;
      copied = i = value_end;
      line_start = false;
      continue;
    }
    line_start = IsLineEnd(data[i]);
    ++i;
  }
  if (copied == 0) return text;
  masked.Append(data + copied, length - copied);
  return masked;
}
