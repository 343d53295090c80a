// The file name filters of a section: "excludeprefix", "excludeext" and
// "includeext".
//
// Each is a list of items separated by commas; blanks after a comma and at
// the start are skipped, a blank before a comma belongs to the item, and empty
// items are dropped (an empty prefix would otherwise exclude every file).
// Items are compared without regard to case. An extension is the text after
// the last "." of the file's own name (never of a directory above it).
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"

class GFileFilters {
 public:
  GFileFilters() = default;
  GFileFilters(const GStr& exclude_prefix, const GStr& exclude_ext, const GStr& include_ext);

  // True when the relative name (directories joined with "/") is to be
  // ignored: it or one of its path components begins with an excluded prefix,
  // its extension is excluded, or included extensions are listed and its
  // extension (or a name without one) is not among them.
  bool Excludes(const GStr& name) const;

  // The comma list split as described above.
  static std::vector<GStr> SplitList(const GStr& list);

 private:
  std::vector<GStr> exclude_prefix_;
  std::vector<GStr> exclude_ext_;
  std::vector<GStr> include_ext_;
};

// Sets `extension` to the text after the last "." of the name's last path
// component; false when that component holds no ".".
bool FileExtension(const GStr& name, GStr& extension);
