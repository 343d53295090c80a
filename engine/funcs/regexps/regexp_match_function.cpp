// match: the groups of the first match, or with the g flag every whole match.
#include <cstring>

#include "engine/funcs/regexps/regexp_handlers.h"
#include "engine/values/regexp/zen_regexp.h"

namespace regexps {
namespace {

void AppendText(ZenItem& list, const char* text, size_t length) {
  const ZenItem piece(text, static_cast<int>(length));
  list.AddToList(&piece, nullptr, true);
}

// The whole match and each group up to the highest that took part; a group
// that took no part is undef.
void FirstMatch(ZenItem& result, const ZenRegexp& regexp, const char* subject, size_t size) {
  MatchData data = MakeMatchData(regexp);
  const int pairs = regexp.Match(subject, size, 0, data.get());
  if (pairs <= 0) return;
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
  result.SetList();
  for (int group = 0; group < pairs; ++group) {
    const PCRE2_SIZE start = offsets[2 * group], end = offsets[2 * group + 1];
    if (start == PCRE2_UNSET) {
      const ZenItem none;
      result.AddToList(&none, nullptr, true);
    } else {
      AppendText(result, subject + start, end - start);
    }
  }
}

// Each search starts at the end of the previous match, one byte further
// after an empty one, so the walk always ends.
void EveryMatch(ZenItem& result, const ZenRegexp& regexp, const char* subject, size_t size) {
  MatchData data = MakeMatchData(regexp);
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
  for (size_t start = 0; start <= size && regexp.Match(subject, size, start, data.get()) > 0;) {
    if (result.GetType() != ZEN_LIST) result.SetList();
    const PCRE2_SIZE match_start = offsets[0], match_end = offsets[1];
    AppendText(result, subject + match_start, match_end - match_start);
    start = match_end > match_start ? match_end : match_start + 1;
  }
}

bool Match(ZenItem& result, const ZenItem& text, const ZenItem& pattern) {
  const ZenRegexp& regexp = *pattern.GetValue()->GetRegexp();
  const char* subject = text.GetString();
  const size_t size = std::strlen(subject);
  result.Reset();
  if (regexp.IsGlobal()) {
    EveryMatch(result, regexp, subject, size);
  } else {
    FirstMatch(result, regexp, subject, size);
  }
  return true;
}

}  // namespace

bool MatchTextFirst(ZenItem& result, const PositionalArguments& arguments) {
  return Match(result, arguments[0], arguments[1]);
}

bool MatchRegexpFirst(ZenItem& result, const PositionalArguments& arguments) {
  return Match(result, arguments[1], arguments[0]);
}

}  // namespace regexps
