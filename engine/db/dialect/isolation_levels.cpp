/*
 * Translates isolation levels to and from text through one table, which is searched in order by
 * name or by level.
 */
#include "engine/db/dialect/isolation_levels.h"

namespace {

struct IsolationName {
  int32_t level;
  const char* name;     // accepted in configuration and templates
  const char* display;  // shown in messages
};

// Lookup reads the name column and output the display column. They differ for level 1, so a
// displayed name cannot always be looked up again.
constexpr IsolationName kNames[] = {
    {kIsolationUncommitted, "uncommitted", "uncommited"},
    {kIsolationCommitted, "committed", "committed"},
    {kIsolationRepeatable, "repeatable", "repeatable"},
    {kIsolationSerializable, "serializable", "serializable"},
    {kIsolationSnapshot, "snapshot", "snapshot"},
};

}  // namespace

int32_t IsolationLevelFromName(const char* name) {
  if (name == nullptr) return -1;
  const GStr text(name);
  for (const IsolationName& entry : kNames) {
    if (text.CompareNoCase(entry.name) == 0) return entry.level;
  }
  return -1;
}

GStr IsolationLevelName(int32_t level) {
  for (const IsolationName& entry : kNames) {
    if (entry.level == level) return GStr(entry.display);
  }
  return GStr::Format("%ld", static_cast<long>(level));
}
