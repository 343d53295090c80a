#include "engine/values/scopes/variable_path.h"

#include <climits>

#include "engine/foundation/text/cp1252_chars.h"

int ParseIndex(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

VariablePath::VariablePath(const char* name) : text_(cp1252::Lower(name ? name : "")) {
  const int dot = text_.Find('.');
  if (dot < 0) {
    head_ = text_;
  } else {
    head_ = text_.Left(dot);
    members_ = dot + 1;
  }
}

bool VariablePath::NextMember(int& position, PathMember& member) const {
  if (position < 0 || position > text_.GetLength()) return false;
  const char* text = text_.c_str();
  const int length = text_.GetLength();
  member.offset = position;
  member.is_index = position < length && text[position] == '#';
  member.name.Empty();
  int i = position;
  while (i < length && text[i] != '.') {
    if (text[i] == '\\' && i + 1 < length) ++i;
    member.name += text[i++];
  }
  member.index = member.is_index ? ParseIndex(member.name.c_str() + 1) : 0;
  member.is_last = i >= length;
  position = member.is_last ? -1 : i + 1;
  return true;
}
