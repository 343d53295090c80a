// VariablePath: a variable name as the scopes read it, «order.lines.#2.price».
//
// The name is lower-cased (1252 letters) and split at its first '.': the
// head is the variable, the rest its member path. Members are separated by
// '.'; inside a member a '\' makes the next character literal, so "\.",
// "\#" and "\\" stand for those characters. A member that begins with an
// unescaped '#' is a list index: the decimal number after it, read as the
// standard integer conversion reads it (leading blanks, a sign, digits; 0
// when there are none; saturated to the 32-bit range).
//
// A path reads the caller's text in place when it has no upper-case letter,
// so it must not outlive that text.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/foundation/text/gstr.h"

struct PathMember {
  GStr name;  // the member's text with escapes resolved ("#2" for an index)
  bool is_index = false;
  int index = 0;
  bool is_last = false;
  int offset = 0;  // where the member's raw text starts in the path
};

class VariablePath {
 public:
  explicit VariablePath(const char* name);

  std::string_view GetHead() const { return text_.substr(0, head_length_); }
  bool HasMembers() const { return head_length_ < text_.size(); }

  // The members in order: start with position = FirstMember(); each call
  // fills `member` and moves on; false when none is left.
  int FirstMember() const { return HasMembers() ? static_cast<int>(head_length_) + 1 : -1; }
  bool NextMember(int& position, PathMember& member) const;

  // The raw path text from `member` on ("b.c" of "a.b.c" at member b).
  GStr RestFrom(const PathMember& member) const { return GStr(text_.substr(static_cast<size_t>(member.offset))); }

 private:
  GStr lowered_;  // used only when the name had upper-case letters
  std::string_view text_;
  size_t head_length_ = 0;
};

// `text` in lower case: the text itself when it has no upper-case letter,
// else a lower-cased copy kept in `storage`.
std::string_view LowerView(const char* text, GStr& storage);

// What one pass over a name found: its length, whether it has an upper-case
// letter (1252), and where its first '.' and first ':' are (npos for none).
struct NameShape {
  size_t length = 0;
  bool has_upper = false;
  size_t first_dot = std::string_view::npos;
  size_t first_colon = std::string_view::npos;
};
NameShape ShapeOf(const char* text);
// LowerView of a text whose shape a caller found already.
std::string_view LowerView(const char* text, const NameShape& shape, GStr& storage);

// The standard integer conversion of a text, saturated to 32 bits.
int ParseIndex(const char* text);
