/*
 * Looks only at the directory's last character; a leading slash in the name stays.
 */
#include "engine/foundation/text/path_join.h"

GStr JoinPath(const GStr& directory, const GStr& name) {
  if (directory.IsEmpty()) return name;
  const char last = directory[directory.GetLength() - 1];
  if (last == '/' || last == '\\') return directory + name;
  return directory + "/" + name;
}
