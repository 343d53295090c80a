// Loading the sections from the registry: each named subkey of the service
// key is one section (see section.h).
#pragma once

#include <functional>
#include <vector>

#include "engine/foundation/registry/gregkey.h"
#include "service/sections/section_lists.h"

// The values of an open section key.
class GRegKeySectionValues final : public GSectionValues {
 public:
  explicit GRegKeySectionValues(GRegKey& key) : key_(key) {}
  int Count() const override;
  GStr Name(int index) const override;
  GStr String(const GStr& name) const override;
  uint32_t Dword(const GStr& name) const override;

 private:
  GRegKey& key_;
};

// Loads the sections `names` below HKEY_LOCAL_MACHINE\`key_path` into the
// lists, in that order. The first that fails stops the loading (its message
// is thrown); the ones loaded before stay in the lists.
void load_sections(GSectionLists& lists, const GStr& key_path, const std::vector<GStr>& names);

// The section that serves a drive which arrived: the template's key is read
// again and the section loaded with its directory below `drive_root`, at the
// head of the active list, then `start` (when given) sets it to work. A
// section that fails to load or start (its key was changed since the start,
// its port is taken; a thrown GStr) is logged at level 0 as "In %s: drive %s
// skipped: %s", is in no list, and null is returned: one bad drive does not
// stop the service.
GSection* load_drive_section(GSectionLists& lists, const GSection& volume_template, const char* drive_root,
                             const std::function<void(GSection&)>& start = nullptr);
