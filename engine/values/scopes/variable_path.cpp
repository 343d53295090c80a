#include "engine/values/scopes/variable_path.h"

#include <climits>
#include <cstring>

#include "engine/foundation/text/cp1252_chars.h"

std::string_view LowerView(const char* text, GStr& storage) {
  const std::string_view view(text ? text : "");
  for (const char c : view) {
    if (cp1252::IsUpper(static_cast<unsigned char>(c))) {
      storage = cp1252::Lower(view);
      return storage.view();
    }
  }
  return view;
}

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

VariablePath::VariablePath(const char* name) : text_(LowerView(name, lowered_)) {
  const size_t dot = text_.find('.');
  head_length_ = dot == std::string_view::npos ? text_.size() : dot;
}

bool VariablePath::NextMember(int& position, PathMember& member) const {
  const auto length = static_cast<int>(text_.size());
  if (position < 0 || position > length) return false;
  const char* text = text_.data();
  int end = position;
  bool escaped = false;
  while (end < length && text[end] != '.') {
    if (text[end] == '\\' && end + 1 < length) {
      escaped = true;
      ++end;
    }
    ++end;
  }
  member.offset = position;
  member.is_index = position < length && text[position] == '#';
  if (!escaped) {
    member.name = GStr(text + position, end - position);
  } else {
    member.name.Empty();
    for (int i = position; i < end; ++i) {
      if (text[i] == '\\' && i + 1 < end) ++i;
      member.name += text[i];
    }
  }
  member.index = member.is_index ? ParseIndex(member.name.c_str() + 1) : 0;
  member.is_last = end >= length;
  position = member.is_last ? -1 : end + 1;
  return true;
}
