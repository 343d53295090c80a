#include "engine/core/thread/sql_analysis.h"

#include <new>

#include "engine/values/model/zen_list.h"
#include "engine/values/regexp/zen_regexp.h"

namespace {

constexpr const char* kComment = "--.*";
constexpr const char* kReads =
    R"re(\b(?:FROM|JOIN)\s+(?:[\"\[]?[a-z0-9_-]+[\"\]]?\.)*[\"\[]?([\"#]?[a-z0-9_-]+)[\"\]]?\b)re";
// Its blanks are taken possessively: whichever of the three runs takes them
// finds the same names, and trying every split of a long run (a literal of
// 2000 blanks) took seconds before the match limit gave up.
constexpr const char* kWrites =
    R"re(\b(?:INSERT|UPDATE|DELETE)\s++(?:TOP\s+\([^\)]+\))?\s*+(?:INTO|FROM)?\s*+(?:[\"\[]?[a-z0-9_-]+[\"\]]?\.)*[\"\[]?([\"#]?[a-z0-9_-]+)[\"\]]?\b)re";
constexpr const char* kAlters =
    R"re(\b(?:CREATE|ALTER|DROP)\s+TABLE\s+(?:[\"\[]?[a-z0-9_-]+[\"\]]?\.)*[\"\[]?([a-z0-9_-]+)[\"\]]?\b)re";

// Room for three offset pairs: the whole match and group 1 are read.
MatchData NewOffsets() {
  MatchData offsets(pcre2_match_data_create(3, nullptr));
  if (!offsets) throw std::bad_alloc();
  return offsets;
}

// A limit reached (S056) raises: a table left out would leave what depends on
// it stale.
bool Find(const SqlPattern& pattern, const GStr& text, size_t start, pcre2_match_data* offsets) {
  return MatchUnderLimits(pattern.code.get(), pattern.text, text.c_str(), static_cast<size_t>(text.GetLength()),
                          start, 0, offsets) > 0;
}

void CutComments(const SqlPattern& comment, GStr& text) {
  MatchData offsets = NewOffsets();
  size_t start = 0;
  while (Find(comment, text, start, offsets.get())) {
    const PCRE2_SIZE* span = pcre2_get_ovector_pointer(offsets.get());
    text.Delete(static_cast<int>(span[0]), static_cast<int>(span[1] - span[0]));
    start = span[0];
  }
}

// Group 1 of every match, each search going on from the end of the last.
std::vector<GStr> Names(const SqlPattern& pattern, const GStr& text, bool skip_marked) {
  std::vector<GStr> names;
  MatchData offsets = NewOffsets();
  GStr last;
  size_t start = 0;
  while (Find(pattern, text, start, offsets.get())) {
    const PCRE2_SIZE* span = pcre2_get_ovector_pointer(offsets.get());
    start = span[1];
    if (span[2] == PCRE2_UNSET) continue;
    GStr name(text.c_str() + span[2], static_cast<int>(span[3] - span[2]));
    if (name == last) continue;
    if (skip_marked && (name[0] == '@' || name[0] == '#')) continue;
    names.push_back(name);
    last = name;
  }
  return names;
}

void AddNames(ZenList& result, const char* member, const std::vector<GStr>& names) {
  ZenItem list;
  list.SetList();
  for (const GStr& name : names) {
    ZenItem item(name.c_str());
    list.GetList()->Append(&item, name.c_str());
  }
  result.Append(&list, member);
}

}  // namespace

SqlPattern::SqlPattern(const char* pattern) : text(pattern), code(CompileRegexp(pattern, PCRE2_CASELESS)) {}

SqlAnalysis::SqlAnalysis() : comment_(kComment), reads_(kReads), writes_(kWrites), alters_(kAlters) {}

SqlTables SqlAnalysis::Analyze(const GStr& sql) const {
  GStr text = sql;
  CutComments(comment_, text);
  SqlTables tables;
  tables.reads = Names(reads_, text, true);
  tables.writes = Names(writes_, text, true);
  tables.alters = Names(alters_, text, false);
  return tables;
}

refptr<ZenItem> SqlAnalysis::ToList(const SqlTables& tables) {
  refptr<ZenItem> result = new ZenItem();
  result->SetList();
  AddNames(*result->GetList(), "reads", tables.reads);
  AddNames(*result->GetList(), "writes", tables.writes);
  AddNames(*result->GetList(), "alters", tables.alters);
  return result;
}
