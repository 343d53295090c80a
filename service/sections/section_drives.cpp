/*
 * Turns drive events into changes of the section lists: an arrival loads a section for each
 * matching template, and a departure erases the active sections on that mount.
 */
#include "service/sections/section_drives.h"

#include "engine/foundation/text/log_safe.h"
#include "service/log/section_log.h"
#include "service/sections/section_registry.h"

void on_volume_arrival(GSectionLists& lists, const GStr& root, const GStr& label, const GStartSection& start) {
  // The brackets make the match whole: "[DATA]" isn't found in "[DATA2]".
  const GStr bracketed = "[" + label + "]";
  for (const auto& volume_template : lists.volume) {
    if (volume_template->config().volumes.Find(bracketed.c_str()) >= 0) {
      load_drive_section(lists, *volume_template, root.c_str(), start);
    }
  }
}

void stop_sections_on_drive(GSectionLists& lists, const GStr& root, const std::vector<platform::Mount>& mounts) {
  for (auto it = lists.active.begin(); it != lists.active.end();) {
    const GStr& directory = (*it)->config().source.directory;
    const platform::Mount* mount = platform::FindMountOf(directory.view(), mounts);
    if (mount == nullptr || mount->point != root.view()) {
      ++it;
      continue;
    }
    // Logged before the erase, because `directory` refers into the section that the erase deletes.
    section_log(kLogConnection, (*it)->name(), "Stopped monitoring directory %s", LogSafe(directory).c_str());
    it = lists.active.erase(it);
  }
}
