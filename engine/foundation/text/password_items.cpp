#include "engine/foundation/text/password_items.h"

#include <strings.h>

#include <cstring>

namespace {

constexpr const char* kMask = "***";
constexpr const char* kPasswordItems[] = {"pwd=", "password="};

bool IsLineEnd(char ch) { return ch == '\n' || ch == '\r'; }

// The length of a password item's name and '=' at `at`, 0 when none begins there.
int PasswordItemAt(const char* text, int length, int at) {
  if (text[at] != 'p' && text[at] != 'P') return 0;  // both item names begin with it
  for (const char* item : kPasswordItems) {
    const int item_length = static_cast<int>(strlen(item));
    if (at + item_length <= length && strncasecmp(text + at, item, item_length) == 0) return item_length;
  }
  return 0;
}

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

}  // namespace

GStr MaskPasswordItems(const GStr& text) {
  const char* data = text.c_str();
  const int length = text.GetLength();
  GStr masked;
  int copied = 0;  // text before this position is already in `masked`
  for (int i = 0; i < length;) {
    const int item = PasswordItemAt(data, length, i);
    const int value_start = i + item;
    const int value_end = item > 0 ? ItemValueEnd(data, length, value_start) : value_start;
    if (value_end > value_start) {
      masked.Append(data + copied, value_start - copied);
      masked += kMask;
      copied = i = value_end;
      continue;
    }
    ++i;
  }
  if (copied == 0) return text;
  masked.Append(data + copied, length - copied);
  return masked;
}
