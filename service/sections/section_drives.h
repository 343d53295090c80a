// The sections of removable drives: a drive that arrives gets a section from
// every volume template that lists its label, and a drive that departs ends
// every active section on it.
//
// Everything here runs on the service's main thread, outside the event loop's
// handlers (a departing drive deletes sections, their watches with them).
#pragma once

#include <functional>
#include <vector>

#include "engine/foundation/text/gstr.h"
#include "platform/drives/mounts.h"
#include "service/sections/section_lists.h"
#include "service/sources/drives/drive_events.h"

// Sets a new drive section to work (its files, its socket); throws GStr.
using GStartSection = std::function<void(GSection&)>;

// For each volume template whose volumes list `label` in square brackets
// ("[%s]", compared with case), a section with its directory below `root` at
// the head of the active list (load_drive_section, section_registry.h). The
// template stays for the next drive.
void on_volume_arrival(GSectionLists& lists, const GStr& root, const GStr& label, const GStartSection& start);

// Every active section whose directory lies on the mount at `root` (the mount
// of `mounts` with the longest mount point that holds the directory) is
// logged at level 5 "In %s: Stopped monitoring directory %s" and deleted;
// configured directory sections as well as drive sections.
void stop_sections_on_drive(GSectionLists& lists, const GStr& root, const std::vector<platform::Mount>& mounts);

// The section lists as the drive source's listener.
class GDriveSections final : public GDriveEvents {
 public:
  // `lists` must outlive this object.
  GDriveSections(GSectionLists& lists, GStartSection start) : lists_(lists), start_(std::move(start)) {}

  void OnVolumeArrival(const GStr& root, const GStr& label) override {
    on_volume_arrival(lists_, root, label, start_);
  }
  void OnDriveRemoved(const GStr& root, const std::vector<platform::Mount>& mounts) override {
    stop_sections_on_drive(lists_, root, mounts);
  }

 private:
  GSectionLists& lists_;
  GStartSection start_;
};
