/*
 * Presents an open registry key as section values and passes each named subkey to load_section. A
 * value that is not there reads as "" or 0.
 */
#include "service/section_registry.h"

#include <algorithm>

// A negative count becomes 0, so a caller sees no values.
int GRegKeySectionValues::Count() const { return std::max(key_.CountValues(), 0); }

GStr GRegKeySectionValues::Name(int index) const { return key_.EnumValue(index); }

GStr GRegKeySectionValues::String(const GStr& name) const { return key_.GetString(name, ""); }

uint32_t GRegKeySectionValues::Dword(const GStr& name) const { return key_.GetDWORD(name, 0); }

void load_sections(GSectionLists& lists, const GStr& key_path, const std::vector<GStr>& names) {
  GRegKey service_key(HKEY_LOCAL_MACHINE, key_path);
  for (const GStr& name : names) {
    GRegKey section_key(service_key, name);
    // Holds only a reference to section_key, which must therefore be declared first and outlive
    // it.
    GRegKeySectionValues values(section_key);
    load_section(lists, values, key_path, name);
  }
}
