#include "engine/db/pool/hook_sql.h"

#include <cctype>
#include <cstring>
#include <string>

#include "engine/values/expand/reference_expansion.h"

namespace {

// The reference after the "$" at `text`: its value and the characters it
// takes (0: no reference).
int EvaluateReference(ValuesRequest* request, const char* text, GStr& value) {
  if (request) return ExpandVariable(*request, value, text);
  // Nothing to evaluate against: only the reference's extent is found (a
  // bracketed form, else a name with its members), and its value is empty.
  const char* end = text;
  if (*end == '{' || *end == '[') {
    const char close = *end == '{' ? '}' : ']';
    end = std::strchr(end, close);
    return end ? static_cast<int>(end - text) + 1 : 0;
  }
  while (*end == '_' || *end == '.' || std::isalnum(static_cast<unsigned char>(*end))) ++end;
  return static_cast<int>(end - text);
}

void AppendDoublingQuotes(std::string& out, const GStr& value) {
  for (const char ch : value.view()) {
    out += ch;
    if (ch == '\'') out += '\'';
  }
}

}  // namespace

HookSQL BindHookReferences(const GStr& text, ValuesRequest* request) {
  HookSQL bound;
  std::string sql;
  const std::string source = text.str();
  bool in_quotes = false;
  size_t quote_start = 0;  // where the open quoted text begins in `sql`
  for (size_t i = 0; i < source.size(); ++i) {
    const char ch = source[i];
    if (ch == '\\' && i + 1 < source.size() && source[i + 1] == '$') {
      sql += '$';
      ++i;
      continue;
    }
    if (ch != '$') {
      if (ch == '\'') {
        in_quotes = !in_quotes;
        if (in_quotes) quote_start = sql.size();
      }
      sql += ch;
      continue;
    }
    GStr value;
    const int taken = EvaluateReference(request, source.c_str() + i + 1, value);
    const size_t after = i + 1 + static_cast<size_t>(taken);
    if (taken > 0 && in_quotes && quote_start + 1 == sql.size() && after < source.size() && source[after] == '\'') {
      // '$x': the quotes go with the reference.
      sql.pop_back();
      sql += '?';
      bound.values.push_back(value);
      in_quotes = false;
      i = after;
      continue;
    }
    if (in_quotes) {
      AppendDoublingQuotes(sql, value);
    } else if (taken > 0) {
      sql += '?';
      bound.values.push_back(value);
    }
    i = after - 1;
  }
  bound.sql = GStr(sql.c_str());
  return bound;
}

bool IsBlankSQL(const GStr& text) {
  return text.str().find_first_not_of(" \t\r\n") == std::string::npos;
}
