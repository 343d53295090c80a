// VariablePath: a variable name as the scopes read it, «order.lines.#2.price».
//
// The name is lower-cased (1252 letters) and split at its first '.': the
// head is the variable, the rest its member path. Members are separated by
// '.'; inside a member a '\' makes the next character literal, so "\.",
// "\#" and "\\" stand for those characters. A member that begins with an
// unescaped '#' is a list index: the decimal number after it, read as the
// standard integer conversion reads it (leading blanks, a sign, digits; 0
// when there are none; saturated to the 32-bit range).
#pragma once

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

  // The whole name in lower case.
  const GStr& GetText() const { return text_; }
  const GStr& GetHead() const { return head_; }
  bool HasMembers() const { return members_ >= 0; }

  // The members in order: start with position = FirstMember(); each call
  // fills `member` and moves on; false when none is left.
  int FirstMember() const { return members_; }
  bool NextMember(int& position, PathMember& member) const;

  // The raw path text from `member` on ("b.c" of "a.b.c" at member b).
  GStr RestFrom(const PathMember& member) const { return text_.Mid(member.offset); }

 private:
  GStr text_;
  GStr head_;
  int members_ = -1;  // offset of the first member, -1 without members
};

// The standard integer conversion of a text, saturated to 32 bits.
int ParseIndex(const char* text);
