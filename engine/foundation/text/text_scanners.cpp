#include "engine/foundation/text/text_scanners.h"

#include <cstring>

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

char CloserOf(char opener) {
  switch (opener) {
    case '"': return '"';
    case '\'': return '\'';
    case '(': return ')';
    case '<': return '>';
    case '[': return ']';
    case '{': return '}';
    default: return 0;
  }
}

int NameLength(const char* text) {
  int i = 0;
  while (IsNameChar(text[i])) ++i;
  return i;
}

// The prefix before "::" qualifies as a scope: empty, only dots, or a name.
bool IsScopePrefix(const char* text, int length) {
  if (length == 0) return true;
  int dots = 0;
  while (dots < length && text[dots] == '.') ++dots;
  if (dots == length) return true;
  return IsNameStart(text[0]) && NameLength(text) >= length;
}

}  // namespace

int FindClosing(const char* text) {
  const char opener = text[0];
  const char closer = CloserOf(opener);
  if (!closer) return -1;
  const bool quoted = opener == '"' || opener == '\'';
  const bool comments = opener == '<' || opener == '{';
  // Groups nested in a group are quotes, which hold no groups, or groups of
  // the same kind: a count of the open ones is all the state there is, so
  // any depth of nesting costs no stack.
  int open_groups = 1;
  for (int i = 1; text[i]; ++i) {
    const char c = text[i];
    if (c == '\\') {
      if (!text[++i]) return 0;
      continue;
    }
    if (c == closer) {
      if (--open_groups == 0) return i;
      continue;
    }
    if (quoted) continue;
    if (comments && c == '/' && text[i + 1] == '/') {
      i += 2;
      while (text[i] && text[i] != '\n' && text[i] != closer) ++i;
      if (!text[i]) return 0;
      if (text[i] == closer && --open_groups == 0) return i;
      continue;
    }
    if (c == '"' || c == '\'') {
      const int quote = FindClosing(text + i);  // a quote holds no groups: one level only
      if (quote <= 0) return 0;
      i += quote;
    } else if (c == opener && opener != '<') {
      ++open_groups;
    }
  }
  return 0;
}

int ScanIdentifier(const char* text, bool need_name_start, bool scope_prefix, bool dotted_rest) {
  int i = 0;
  if (scope_prefix) {
    const char* separator = std::strstr(text, "::");
    while (separator && !IsNameStart(separator[2])) separator = std::strstr(separator + 1, "::");
    if (separator) {
      const int prefix = static_cast<int>(separator - text);
      if (!IsScopePrefix(text, prefix)) return IsNameStart(text[0]) ? NameLength(text) : 0;
      i = prefix + 2;
    }
  }
  if (need_name_start && !IsNameStart(text[i])) return i;
  i += NameLength(text + i);
  if (dotted_rest && text[i] == '.') return static_cast<int>(std::strlen(text));
  return i;
}

int ScanReference(const char* text) {
  int i = 0;
  if (text[0] == '(') {
    const int close = FindClosing(text);
    if (close <= 0) return 0;
    i = close + 1;
  }
  i += ScanIdentifier(text + i, true, true, false);
  while (text[i] == '.') {
    ++i;
    if (IsNameStart(text[i])) i += NameLength(text + i);
  }
  if (text[i] == '(' || text[i] == '[') {
    const int close = FindClosing(text + i);
    if (close > 0) i += close + 1;
  }
  return i;
}
