/*
 * Reads sections from their registry keys, both at start-up and when a drive arrives. The two
 * paths share LoadFromKey but treat failure differently: load_sections lets the exception through,
 * while load_drive_section catches it, undoes the load and logs.
 */
#include "service/sections/section_registry.h"

#include <algorithm>

#include "engine/foundation/text/log_safe.h"
#include "service/log/section_log.h"

// A negative count from the key becomes 0, so a loop over the values simply doesn't run.
int GRegKeySectionValues::Count() const { return std::max(key_.CountValues(), 0); }

GStr GRegKeySectionValues::Name(int index) const { return key_.EnumValue(index); }

GStr GRegKeySectionValues::String(const GStr& name) const { return key_.GetString(name, ""); }

uint32_t GRegKeySectionValues::Dword(const GStr& name) const { return key_.GetDWORD(name, 0); }

namespace {

GSection& LoadFromKey(GSectionLists& lists, const GRegKey& service_key, const GStr& key_path, const GStr& name,
                      const char* drive_root) {
  // The values refer to this key, so it is declared first and stays open until the section is
  // loaded.
  GRegKey section_key(service_key, name);
  GRegKeySectionValues values(section_key);
  return load_section(lists, values, key_path, name, drive_root);
}

}  // namespace

void load_sections(GSectionLists& lists, const GStr& key_path, const std::vector<GStr>& names) {
  GRegKey service_key(HKEY_LOCAL_MACHINE, key_path);
  for (const GStr& name : names) LoadFromKey(lists, service_key, key_path, name, nullptr);
}

GSection* load_drive_section(GSectionLists& lists, const GSection& volume_template, const char* drive_root,
                             const std::function<void(GSection&)>& start) {
  const GStr& key_path = volume_template.key_path();
  GSection* section = nullptr;
  try {
    GRegKey service_key(HKEY_LOCAL_MACHINE, key_path);
    section = &LoadFromKey(lists, service_key, key_path, volume_template.name(), drive_root);
    if (start) start(*section);
    return section;
  } catch (const GStr& message) {
    // A non-null section means that loading worked and `start` threw, so the new section at the
    // head of the active list is taken out again. This relies on `start` adding no section of its
    // own. If loading threw, nothing was linked, and a pop would delete some other section.
    if (section != nullptr) lists.active.pop_front();
    section_log(kLogError, volume_template.name(), "drive %s skipped: %s", LogSafe(drive_root).c_str(),
                LogSafe(message).c_str());
    return nullptr;
  }
}
