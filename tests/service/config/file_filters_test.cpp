/*
 * Checks the rules that keep files out of a section by name. Three comma-separated lists, split by
 * SplitList, feed the filter: excluded prefixes, excluded extensions and included extensions.
 * FileExtension finds the extension, taken from the last path component only.
 */
#include "service/config/file_filters.h"

#include <gtest/gtest.h>

namespace {

TEST(FileFiltersTest, SplitsListsAtCommasSkippingLeadingBlanksAndEmptyItems) {
  struct Case {
    const char* list;
    std::vector<GStr> items;
  } cases[] = {
      {"tmp, ~", {"tmp", "~"}},
      {"  a,b ,  c", {"a", "b ", "c"}},  // a blank before a comma belongs to the item
      {"a,,b,", {"a", "b"}},
      {"", {}},
      {" , ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(GFileFilters::SplitList(c.list), c.items) << c.list;
}

// Prefixes are compared with the directories of the path as well as the file name, extensions as a
// whole, so bak matches a.BAK but not a.bak2. A filled include list turns the rule round: a name
// passes only if its extension is listed, which shuts out README for having none.
TEST(FileFiltersTest, ExcludesByPrefixExtensionAndIncludedExtensions) {
  struct Case {
    const char* exclude_prefix;
    const char* exclude_ext;
    const char* include_ext;
    const char* name;
    bool excluded;
  } cases[] = {
      {"tmp, ~", "", "", "tmpdata.csv", true},
      {"tmp, ~", "", "", "~lock.txt", true},
      {"tmp, ~", "", "", "tmpfiles/report.csv", true},  // a whole subdirectory
      {"tmp, ~", "", "", "temp/report.csv", false},
      {"tmp, ~", "", "", "sub/TMPx.csv", true},  // any component, any case
      {"tmp, ~", "", "", "data.csv", false},
      {"", "bak", "", "a.BAK", true},
      {"", "bak", "", "a.bak2", false},
      {"", "bak", "", "bak", false},  // no extension at all
      {"", "", "csv, txt", "a.txt", false},
      {"", "", "csv, txt", "a.CSV", false},
      {"", "", "csv, txt", "a.csv.old", true},
      {"", "", "csv, txt", "README", true},
      {"", "", "csv, txt", "dir.csv/README", true},  // the extension is the file's own
      {"", "bak", "", "old.bak/file", false},
      {"", "", "", "anything", false},
  };
  for (const Case& c : cases) {
    GFileFilters filters(c.exclude_prefix, c.exclude_ext, c.include_ext);
    EXPECT_EQ(filters.Excludes(c.name), c.excluded)
        << c.name << " with prefix '" << c.exclude_prefix << "', ext '" << c.exclude_ext
        << "', include '" << c.include_ext << "'";
  }
}

// A closing dot gives an empty extension and still true; false means that the file name has no
// dot, whatever its directory contains.
TEST(FileFiltersTest, ExtensionIsTheTextAfterTheLastDotOfTheFileName) {
  GStr ext;
  EXPECT_TRUE(FileExtension("a.tar.gz", ext));
  EXPECT_EQ(ext, "gz");
  EXPECT_TRUE(FileExtension("sub.d/x.", ext));
  EXPECT_EQ(ext, "");
  EXPECT_FALSE(FileExtension("sub.d/x", ext));
}

}  // namespace
