/*
 * Decides by name whether a file is skipped. The constructor turns the three comma lists into
 * items once, and Excludes then tests a name against them: prefixes at each path component first,
 * then the extension against the excluded and the included list.
 */
#include "service/config/file_filters.h"

#include <strings.h>

#include <algorithm>

namespace {

bool BeginsWithNoCase(const char* text, const GStr& prefix) {
  return strncasecmp(text, prefix.c_str(), static_cast<size_t>(prefix.GetLength())) == 0;
}

bool ListHolds(const std::vector<GStr>& items, const GStr& text) {
  return std::any_of(items.begin(), items.end(),
                     [&](const GStr& item) { return item.CompareNoCase(text) == 0; });
}

}  // namespace

bool FileExtension(const GStr& name, GStr& extension) {
  int dot = name.ReverseFind('.');
  // A dot before the last slash belongs to a directory: "a.d/readme" has its dot at 1 and its
  // slash at 3, so no extension.
  if (dot < 0 || dot < name.ReverseFind('/')) return false;
  extension = name.Mid(dot + 1);
  return true;
}

std::vector<GStr> GFileFilters::SplitList(const GStr& list) {
  std::vector<GStr> items;
  int start = 0;
  const int length = list.GetLength();
  // start equals length after a trailing comma; that round finds nothing to add and ends the loop.
  while (start <= length) {
    while (start < length && list[start] == ' ') ++start;
    int comma = list.Find(',', start);
    int end = comma < 0 ? length : comma;
    if (end > start) items.push_back(list.Mid(start, end - start));
    if (comma < 0) break;
    start = comma + 1;
  }
  return items;
}

GFileFilters::GFileFilters(const GStr& exclude_prefix, const GStr& exclude_ext,
                           const GStr& include_ext)
    : exclude_prefix_(SplitList(exclude_prefix)),
      exclude_ext_(SplitList(exclude_ext)),
      include_ext_(SplitList(include_ext)) {}

bool GFileFilters::Excludes(const GStr& name) const {
  for (const GStr& prefix : exclude_prefix_) {
    for (int part = 0;;) {
      if (BeginsWithNoCase(name.c_str() + part, prefix)) return true;
      // For "logs/tmp_1" the prefix is tried at 0 and then at 5.
      int slash = name.Find('/', part);
      if (slash < 0) break;
      part = slash + 1;
    }
  }
  GStr extension;
  bool has_extension = FileExtension(name, extension);
  if (has_extension && ListHolds(exclude_ext_, extension)) return true;
  if (!include_ext_.empty() && !(has_extension && ListHolds(include_ext_, extension))) return true;
  return false;
}
