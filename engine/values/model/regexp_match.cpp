/*
 * Runs a compiled pattern over a text and collects what matched as string elements of a new value.
 * A pattern without the global flag is matched once and gives its groups; a global one is matched
 * in a loop that moves the start forward. Both read the positions from one match data block, which
 * each Match call fills again.
 */
#include "engine/values/model/regexp_match.h"

#include <cstring>
#include <new>

#include "engine/values/model/zen_item.h"
#include "engine/values/regexp/zen_regexp.h"

namespace {

// A limit reached raises S056 in ZenRegexp::Match; any other failure ends
// the search.
bool Matched(int result) { return result >= 0; }

void AppendString(ZenItemData& list, const char* text, size_t length) {
  const ZenItem element(text, static_cast<int>(length));
  list.AddListItem(&element, nullptr, true);
}

}  // namespace

refptr<ZenItemData> RegexpMatch(const char* subject, int length, const char* pattern, const char* flags) {
  ZenRegexp regexp;
  regexp.Compile(pattern, flags);
  if (!subject) subject = "";
  const size_t size = length < 0 ? std::strlen(subject) : static_cast<size_t>(length);
  MatchData data = MakeMatchData(regexp);
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
  refptr<ZenItemData> result = new ZenItemData();

  if (!regexp.IsGlobal()) {
    const int found = regexp.Match(subject, size, 0, data.get());
    // SetList comes after this test, so a failed match returns undef, whereas the global path
    // returns a list even when nothing matched.
    if (!Matched(found)) return result;
    result->SetList();
    const uint32_t groups = pcre2_get_ovector_count(data.get());
    for (uint32_t group = 0; group < groups; ++group) {
      // Group n has its offsets at 2n and 2n + 1, group 0 being the whole match: "(a)(b)?" on "a"
      // gives "a", "a" and undef.
      const PCRE2_SIZE start = offsets[2 * group], end = offsets[2 * group + 1];
      if (start == PCRE2_UNSET) {
        const ZenItem undefined;
        result->AddListItem(&undefined, nullptr, true);
      } else {
        AppendString(*result, subject + start, end - start);
      }
    }
    return result;
  }

  result->SetList();
  size_t start = 0;
  // A start equal to size is still searched, so an empty match at the end counts: "a*" over "ba"
  // matches at 0..0, 1..2 and 2..2, then start is 3 and the loop ends.
  while (start <= size && Matched(regexp.Match(subject, size, start, data.get()))) {
    const PCRE2_SIZE match_start = offsets[0], match_end = offsets[1];
    AppendString(*result, subject + match_start, match_end - match_start);
    // After an empty match the next search starts one further, so the loop ends.
    start = match_end > match_start ? match_end : match_start + 1;
  }
  return result;
}
