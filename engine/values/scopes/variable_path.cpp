/*
 * Splits a dotted variable name into a head and members, and converts list indexes. ShapeOf scans
 * the name once for its length, upper-case letters and first separators; the constructor uses that
 * result both to lower-case the name and to cut off the head. NextMember then walks the rest, with
 * the position kept by the caller, and passes '#' members to ParseIndex.
 */
#include "engine/values/scopes/variable_path.h"

#include <climits>
#include <cstring>

#include <array>
#include <cstdint>

#include "engine/foundation/text/cp1252_chars.h"

namespace {

enum : uint8_t { kDot = 1, kColon = 2 };

// The separators a name scan looks for, a table read per character.
constexpr std::array<uint8_t, 256> MakeSeparators() {
  std::array<uint8_t, 256> classes{};
  classes['.'] = kDot;
  classes[':'] = kColon;
  return classes;
}

constexpr std::array<uint8_t, 256> kSeparators = MakeSeparators();

}  // namespace

NameShape ShapeOf(const char* text) {
  NameShape shape;
  if (!text) return shape;
  uint8_t seen = 0;
  size_t i = 0;
  for (; text[i]; ++i) {
    const uint8_t found = kSeparators[static_cast<unsigned char>(text[i])];
    // Only the first place of each separator is kept: for "a.b.c" first_dot is 1.
    if (found == 0 || (seen & found)) continue;
    if (found == kDot) shape.first_dot = i;
    if (found == kColon) shape.first_colon = i;
    seen |= found;
  }
  shape.length = i;
  shape.has_upper = cp1252::HasUpper(std::string_view(text, i));
  return shape;
}

std::string_view LowerView(const char* text, GStr& storage) { return LowerView(text, ShapeOf(text), storage); }

std::string_view LowerView(const char* text, const NameShape& shape, GStr& storage) {
  const std::string_view view(text ? text : "", shape.length);
  if (!shape.has_upper) return view;
  storage = cp1252::Lower(view);
  return storage.view();
}

int ParseIndex(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Holding at INT_MAX + 1 prevents overflow however many digits follow, and still lets
    // -2147483648 come out exact; a positive one is cut to INT_MAX below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

VariablePath::VariablePath(const char* name) {
  // Lower-casing keeps every '.' where it was, so one scan finds both.
  const NameShape shape = ShapeOf(name);
  text_ = LowerView(name, shape, lowered_);
  head_length_ = shape.first_dot == std::string_view::npos ? text_.size() : shape.first_dot;
}

bool VariablePath::NextMember(int& position, PathMember& member) const {
  const auto length = static_cast<int>(text_.size());
  // A position equal to the length is valid: "a." has one empty last member at 2.
  if (position < 0 || position > length) return false;
  const char* text = text_.data();
  int end = position;
  bool escaped = false;
  while (end < length && text[end] != '.') {
    // The character after a '\' is stepped over, so an escaped '.' does not end the member; a '\'
    // at the very end stands for itself.
    if (text[end] == '\\' && end + 1 < length) {
      escaped = true;
      ++end;
    }
    ++end;
  }
  member.offset = position;
  // Tested on the raw text, so "\#2" is a member named "#2" and not an index.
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
  // In "a.b.c" the position goes 2, 4, -1, and -1 makes the next call return false.
  position = member.is_last ? -1 : end + 1;
  return true;
}
