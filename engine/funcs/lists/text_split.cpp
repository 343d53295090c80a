// split and splitw: a text cut into a list of unnamed strings, at most `max`
// pieces (1024 by default); text past the last allowed piece is dropped.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/funcs/lists/item_match.h"
#include "engine/funcs/lists/list_building.h"
#include "engine/funcs/lists/list_handlers.h"

namespace lists {
namespace {

constexpr int kDefaultMaxPieces = 1024;

int MaxPieces(const PositionalArguments& arguments) {
  return arguments.Count() > 2 ? arguments[2].GetInt() : kDefaultMaxPieces;
}

// Every character of `separators` ends a piece. A text ending in one gets an
// empty last piece, even past the allowance.
void SplitAtCharacters(ZenItem& result, std::string_view text, const char* separators, int max) {
  std::array<bool, 256> is_separator{};
  for (const char* at = separators; *at; ++at) is_separator[static_cast<unsigned char>(*at)] = true;
  // The list is made as large as it will be at once, not grown as it fills.
  int64_t separators_found = 0;
  for (const char c : text) separators_found += is_separator[static_cast<unsigned char>(c)];
  result.GetList()->Reserve(static_cast<int>(std::min<int64_t>(separators_found + 1, static_cast<int64_t>(max) + 1)));
  int pieces = 0;
  for (size_t start = 0; start < text.size() && pieces < max; ++pieces) {
    size_t end = start;
    while (end < text.size() && !is_separator[static_cast<unsigned char>(text[end])]) ++end;
    AppendText(result, text.data() + start, end - start);
    start = end + 1;
  }
  if (is_separator[static_cast<unsigned char>(text.back())]) AppendText(result, "", 0);
}

// Without the g flag the text after the first match is the second and last
// piece. An empty match moves the next search one byte on; no empty piece
// is added at the end.
void SplitAtMatches(ZenItem& result, std::string_view text, const ZenRegexp& regexp, int max) {
  MatchData data = MakeMatchData(regexp);
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
  size_t start = 0;
  int pieces = 0;
  for (size_t offset = 0; pieces < max && offset <= text.size(); ++pieces) {
    if (regexp.Match(text.data(), text.size(), offset, data.get()) < 0) break;
    const size_t match_start = offsets[0], match_end = offsets[1];
    AppendText(result, text.data() + start, match_start > start ? match_start - start : 0);
    start = match_end;
    offset = match_end > match_start ? match_end : match_end + 1;
    if (!regexp.IsGlobal()) {
      ++pieces;
      break;
    }
  }
  if (pieces < max && start < text.size()) AppendText(result, text.data() + start, text.size() - start);
}

// The earliest occurrence of any separator at or after `from`, the first
// listed winning a tie; npos when none occurs.
size_t FindEarliest(std::string_view text, size_t from, const std::vector<std::string_view>& separators,
                    size_t& length) {
  size_t earliest = std::string_view::npos;
  for (const std::string_view separator : separators) {
    const size_t at = text.find(separator, from);
    if (at < earliest) {
      earliest = at;
      length = separator.size();
    }
  }
  return earliest;
}

void SplitAtWords(ZenItem& result, std::string_view text, const std::vector<std::string_view>& separators,
                  int max) {
  size_t start = 0;
  for (int pieces = 0; start < text.size() && pieces < max; ++pieces) {
    size_t length = 0;
    const size_t at = FindEarliest(text, start, separators, length);
    if (at == std::string_view::npos) {
      AppendText(result, text.data() + start, text.size() - start);
      return;
    }
    AppendText(result, text.data() + start, at - start);
    start = at + length;
  }
}

}  // namespace

bool Split(ZenItem& result, const PositionalArguments& arguments) {
  const std::string_view text = arguments[0].GetString();
  const int max = MaxPieces(arguments);
  result.SetList();
  if (text.empty()) {
    AppendText(result, "", 0);
  } else if (max > 0 && arguments[1].GetType() == ZEN_REGEXP) {
    SplitAtMatches(result, text, *arguments[1].GetValue()->GetRegexp(), max);
  } else if (max > 0) {
    SplitAtCharacters(result, text, arguments[1].GetString(), max);
  }
  return true;
}

// A single empty separator gives one empty string. Empty separators in a
// list are skipped: matching at once and consuming nothing, each would
// repeat the rest of the text as a piece until the allowance is used up.
bool SplitWords(ZenItem& result, const PositionalArguments& arguments) {
  const std::string_view text = arguments[0].GetString();
  const ZenItem& separators = arguments[1];
  const int max = MaxPieces(arguments);
  result.SetList();
  if (text.empty() || max <= 0) return true;
  std::vector<std::string_view> words;
  std::vector<refptr<ZenItem>> held;  // keeps the separators' texts alive
  if (separators.GetType() == ZEN_LIST) {
    for (int i = 0; i < separators.GetListCount(); ++i) {
      held.push_back(separators.GetListItem(i));
      const std::string_view word = held.back()->GetString();
      if (!word.empty()) words.push_back(word);
    }
  } else {
    const std::string_view word = separators.GetString();
    if (word.empty()) {
      AppendText(result, "", 0);
      return true;
    }
    words.push_back(word);
  }
  SplitAtWords(result, text, words, max);
  return true;
}

}  // namespace lists
