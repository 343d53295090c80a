/*
 * Compares two comma-separated tag lists by cutting both into trimmed pieces and testing the
 * client's items, in their order, against the served entries. The pieces are views into the
 * callers' strings; only the match is copied out.
 */
#include "engine/pages/serving/entity_tag_match.h"

#include <string_view>
#include <vector>

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view WithoutWeakPrefix(std::string_view tag) {
  if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
  return tag;
}

std::vector<std::string_view> SplitList(std::string_view list) {
  std::vector<std::string_view> items;
  while (true) {
    const size_t comma = list.find(',');
    items.push_back(Trim(list.substr(0, comma)));
    // The last piece has no comma behind it; an empty list therefore gives one empty piece.
    if (comma == std::string_view::npos) return items;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

bool MatchIfNoneMatch(const GStr& if_none_match, const GStr& served, GStr& matched) {
  const std::vector<std::string_view> entries = SplitList(served.view());
  for (std::string_view item : SplitList(if_none_match.view())) {
    const std::string_view tag = WithoutWeakPrefix(item);
    // Also skips a bare "W/", which is empty once its prefix is gone.
    if (tag.empty()) continue;
    for (std::string_view entry : entries) {
      if (WithoutWeakPrefix(entry) == tag) {
        matched = GStr(item);
        return true;
      }
    }
  }
  return false;
}
