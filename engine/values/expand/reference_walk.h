// The walk over a text's "$" references that expanding a text and cutting
// it into references (cut_text.h) share, so that both read a text alike.
#pragma once

#include "engine/foundation/text/gstr.h"
#include "engine/foundation/text/text_scanners.h"

// The length of the reference that `text` (what follows a "$") starts: the
// brackets included for "{...}" and "[...]", 0 where none starts, -1 for a
// "{" or "[" that is never closed.
inline int ReferenceExtent(const char* text) {
  if (*text == '\0') return 0;
  if (*text == '{' || *text == '[') {
    const int close = FindClosing(text);
    return close <= 0 ? -1 : close + 1;
  }
  return ScanReference(text);
}

// Walks the text's references: `expand(out, text after the "$")` writes one
// and returns what it consumed; `passed(text, length)` sees every stretch
// of the text walked over, references included.
template <class ExpandOne, class Passed>
GStr WalkReferences(const GStr& text, ExpandOne&& expand, Passed&& passed) {
  // Nothing to expand: the text itself, shared.
  if (text.Find('$') < 0) return text;
  // Room for the text and what its references usually add: one allocation.
  constexpr int kExpansionRoom = 64;
  GStr out;
  out.Reserve(text.GetLength() + kExpansionRoom);
  const char* all = text.c_str();
  int position = 0;
  while (true) {
    const int dollar = text.Find('$', position);
    if (dollar < 0) {
      out += all + position;
      return out;
    }
    passed(all + position, dollar - position);
    if (dollar > 0 && all[dollar - 1] == '\\') {
      out.AppendMid(all, position, dollar - 1 - position);
      out += '$';
      position = dollar + 1;
      continue;
    }
    out.AppendMid(all, position, dollar - position);
    const int consumed = expand(out, all + dollar + 1);
    passed(all + dollar, 1 + consumed);
    position = dollar + 1 + consumed;
  }
}
