/*
 * Writes the line that describes one statement parameter and tells from a column's name whether
 * its value must be hidden. ParamLine tests for NULL, then for secrecy, then for binary data, so
 * only the text of a value not marked secret is quoted.
 */
#include "engine/db/statement/param_line.h"

#include <cstring>

namespace {

constexpr int kShownChars = 30;

const char* Plural(long count) { return count == 1 ? "" : "s"; }

}  // namespace

bool IsSecretColumnName(const GStr& name) {
  GStr lower = name;
  lower.MakeLower();
  return lower.Find("pass") >= 0 || lower.Find("pwd") >= 0;
}

GStr ParamLine(int number, const void* data, SQLLEN length, bool secret) {
  // Tested before anything reads data, so a NULL secret value is reported as NULL.
  if (length == SQL_NULL_DATA) return GStr::Format("\n-- param %d is NULL", number);
  if (secret) return GStr::Format("\n-- param %d is (hidden)", number);
  if (length != SQL_NTS) return GStr::Format("\n-- param %d is %ld bytes of binary data", number, static_cast<long>(length));
  const char* text = static_cast<const char*>(data);
  const long chars = static_cast<long>(std::strlen(text));
  // The precision stops the output at kShownChars: a text of 45 prints 30, and the tail below
  // reports 15.
  GStr line = GStr::Format("\n-- param %d is %ld char%s: '%.*s'", number, chars, Plural(chars), kShownChars, text);
  if (chars > kShownChars) {
    const long rest = chars - kShownChars;
    line += GStr::Format("(+%ld char%s not shown)", rest, Plural(rest));
  }
  return line;
}
