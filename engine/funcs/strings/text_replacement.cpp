// Replacing parts of texts and byte strings: replace (plain and binary) and
// the line-end conversions lf2crlf and crlf2lf.
#include <string.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/strings/string_handlers.h"
#include "engine/values/numbers/number_text.h"

namespace strings {
namespace {

// Where `search` (not empty) next occurs in `data` from `from` on; npos
// when it does not.
size_t FindFrom(std::string_view data, std::string_view search, size_t from) {
  if (from >= data.size()) return std::string_view::npos;
  const void* found = memmem(data.data() + from, data.size() - from, search.data(), search.size());
  return found ? static_cast<const char*>(found) - data.data() : std::string_view::npos;
}

[[noreturn]] void RaiseTooLarge() {
  const refptr<GErrMsg> error = new GErrMsg('W', 30);
  throw new GFuncExc(error.get());
}

// Every non-overlapping occurrence of `search`, left to right, up to `limit`
// of them (negative: all), replaced. The result is sized from the
// occurrences found, so no limit a template passes can make it larger than
// the replacements it really holds; a result beyond what a value can hold is
// refused.
std::string ReplaceAll(std::string_view data, std::string_view search, std::string_view replacement, long limit) {
  std::string out;
  if (search.empty() || limit == 0) return std::string(data);
  size_t found = FindFrom(data, search, 0);
  if (found == std::string_view::npos) return std::string(data);
  out.reserve(data.size());
  size_t done = 0;
  for (long count = 0; found != std::string_view::npos && (limit < 0 || count < limit); ++count) {
    if (out.size() + (found - done) + replacement.size() > static_cast<size_t>(INT_MAX)) RaiseTooLarge();
    out.append(data.substr(done, found - done));
    out.append(replacement);
    done = found + search.size();
    found = FindFrom(data, search, done);
  }
  if (out.size() + (data.size() - done) > static_cast<size_t>(INT_MAX)) RaiseTooLarge();
  out.append(data.substr(done));
  return out;
}

std::string_view BytesOf(const ZenItem& item) {
  return {reinterpret_cast<const char*>(item.GetBinaryData()), static_cast<size_t>(item.GetBinaryLength())};
}

}  // namespace

// Case-sensitive; an empty search leaves the text as it is.
bool ReplaceText(ZenItem& result, const PositionalArguments& arguments) {
  const std::string out = ReplaceAll(arguments[0].GetString(), arguments[1].GetString(), arguments[2].GetString(), -1);
  result.SetString(out.data(), static_cast<int>(out.size()));
  return true;
}

// A negative limit (the default) replaces every occurrence; 0 none. An
// empty search sequence changes nothing.
bool ReplaceBytes(ZenItem& result, const PositionalArguments& arguments) {
  const long limit = arguments.Count() > 3 ? ToInt32(arguments[3].GetNumber()) : -1;
  const std::string out = ReplaceAll(BytesOf(arguments[0]), BytesOf(arguments[1]), BytesOf(arguments[2]), limit);
  result.SetBinary(out.data(), static_cast<int>(out.size()));
  return true;
}

// Also a line feed that already follows a carriage return gets one more.
bool LfToCrlf(ZenItem& result, const PositionalArguments& arguments) {
  const std::string_view text = arguments[0].GetString();
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  if (out.size() > static_cast<size_t>(INT_MAX)) RaiseTooLarge();
  result.SetString(out.data(), static_cast<int>(out.size()));
  return true;
}

// A carriage return not followed by a line feed stays.
bool CrlfToLf(ZenItem& result, const PositionalArguments& arguments) {
  const std::string_view text = arguments[0].GetString();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  result.SetString(out.data(), static_cast<int>(out.size()));
  return true;
}

}  // namespace strings
