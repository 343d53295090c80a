// Loading the sections from the registry: each named subkey of the service
// key is one section (see section.h).
#pragma once

#include <vector>

#include "engine/foundation/gregkey.h"
#include "service/section_lists.h"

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
