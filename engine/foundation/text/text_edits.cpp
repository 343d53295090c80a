/*
 * The slash edits write into the caller's buffer, while the GStr edits rebuild the string from the
 * parts to keep. Copies from StrDupTrim are made with malloc, so they must be released through
 * StrFree and not with delete.
 */
#include "engine/foundation/text/text_edits.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void ReplaceEvery(char* text, char from, char to) {
  if (!text) return;
  for (; *text; ++text) {
    if (*text == from) *text = to;
  }
}

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The characters that `count` takes at `position` of a string of `length`.
int ClampedCount(int length, int position, int count) {
  // Comparing with the rest avoids adding position and count, which could overflow: at position 3
  // of 5, a count of INT_MAX becomes 2.
  const int rest = length - position;
  return count < 0 || count > rest ? rest : count;
}

}  // namespace

void BackslashesToSlashes(char* text) { ReplaceEvery(text, '\\', '/'); }

void SlashesToBackslashes(char* text) { ReplaceEvery(text, '/', '\\'); }

char* StrDupTrim(const char* text, bool trim, int length) {
  if (!text) return nullptr;
  if (trim) {
    while (IsTrimmed(*text)) ++text;
  }
  // Leading blanks are already gone, so with trim "  ab cd" and length 3 take "ab " here and end
  // as "ab".
  size_t size = length < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(length));
  if (trim) {
    while (size > 0 && IsTrimmed(text[size - 1])) --size;
  }
  char* copy = static_cast<char*>(std::malloc(size + 1));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, text, size);
  copy[size] = '\0';
  return copy;
}

void StrFree(char** text) {
  if (!text || !*text) return;
  std::free(*text);
  *text = nullptr;
}

void StrRemove(GStr& text, int position, int count) {
  if (position < 0 || position >= text.GetLength()) return;
  count = ClampedCount(text.GetLength(), position, count);
  if (count == 0) return;
  text = text.Left(position) + text.Mid(position + count);
}

void StrReplaceAt(GStr& text, int position, int count, const GStr& replacement) {
  // A position equal to the length is allowed here, unlike in StrRemove, and appends; a count of 0
  // inserts.
  if (position < 0 || position > text.GetLength()) return;
  count = ClampedCount(text.GetLength(), position, count);
  text = text.Left(position) + replacement + text.Mid(position + count);
}
