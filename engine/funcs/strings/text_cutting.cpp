// Cutting texts: strip_ws, substr, spaninclude and spanexclude.
#include <cstring>
#include <string>
#include <string_view>

#include "engine/foundation/text/cp1252_chars.h"
#include "engine/funcs/strings/string_handlers.h"
#include "engine/values/numbers/number_text.h"

namespace strings {
namespace {

bool IsStripped(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A start counted from the end when negative (0 when still before the
// start); at most `length`.
int NormalizedStart(const ZenItem& argument, int length) {
  int start = ToInt32(argument.GetNumber());
  if (start < 0) start = start + length < 0 ? 0 : start + length;
  return start > length ? length : start;
}

int CountArgument(const PositionalArguments& arguments, int index) {
  return arguments.Count() > index ? ToInt32(arguments[index].GetNumber()) : -1;
}

void RemoveRepeatedWhiteSpace(std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (!kept.empty() && IsStripped(c) && kept.back() == c) continue;
    kept.push_back(c);
  }
  text.swap(kept);
}

// The longest run from the start on whose characters are (or, with
// `excluded`, are not) in the set.
bool Span(ZenItem& result, const PositionalArguments& arguments, bool excluded) {
  const std::string_view text = arguments[0].GetString();
  const char* set = arguments[1].GetString();
  int start = arguments.Count() > 2 ? ToInt32(arguments[2].GetNumber()) : 0;
  const int length = static_cast<int>(text.size());
  if (start < 0) start = start + length < 0 ? 0 : start + length;
  if (start >= length) {
    result.SetString("");
    return true;
  }
  const std::string_view rest = text.substr(start);
  const size_t run = excluded ? std::strcspn(rest.data(), set) : std::strspn(rest.data(), set);
  result.SetString(rest.data(), static_cast<int>(run));
  return true;
}

}  // namespace

// The steps run in the fixed order L, T, A, M, whatever order the letters
// are given in; other characters in the modes do nothing.
bool StripWs(ZenItem& result, const PositionalArguments& arguments) {
  std::string text = arguments[0].GetString();
  bool lead = false, trail = false, all = false, runs = false;
  for (const char* mode = arguments[1].GetString(); *mode; ++mode) {
    switch (cp1252::ToUpper(static_cast<unsigned char>(*mode))) {
      case 'L': lead = true; break;
      case 'T': trail = true; break;
      case 'A': all = true; break;
      case 'M': runs = true; break;
      default: break;
    }
  }
  if (lead) {
    size_t first = 0;
    while (first < text.size() && IsStripped(text[first])) ++first;
    text.erase(0, first);
  }
  if (trail) {
    while (!text.empty() && IsStripped(text.back())) text.pop_back();
  }
  if (all) std::erase_if(text, IsStripped);
  if (runs) RemoveRepeatedWhiteSpace(text);
  result.SetString(text.data(), static_cast<int>(text.size()));
  return true;
}

// A count below 0 means up to the end.
bool SubstrOfString(ZenItem& result, const PositionalArguments& arguments) {
  const std::string_view text = arguments[0].GetString();
  const int start = NormalizedStart(arguments[1], static_cast<int>(text.size()));
  const int count = CountArgument(arguments, 2);
  const std::string_view part = count < 0 ? text.substr(start) : text.substr(start, count);
  result.SetString(part.data(), static_cast<int>(part.size()));
  return true;
}

bool SubstrOfBinary(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& bytes = arguments[0];
  const int length = bytes.GetBinaryLength();
  const int start = NormalizedStart(arguments[1], length);
  int count = CountArgument(arguments, 2);
  if (count < 0 || count > length - start) count = length - start;
  result.SetBinary(length > 0 ? bytes.GetBinaryData() + start : nullptr, count);
  return true;
}

bool SpanInclude(ZenItem& result, const PositionalArguments& arguments) { return Span(result, arguments, false); }

bool SpanExclude(ZenItem& result, const PositionalArguments& arguments) { return Span(result, arguments, true); }

}  // namespace strings
