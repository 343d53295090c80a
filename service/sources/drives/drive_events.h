// What the drive source tells the sections: a drive arrived with a label, or
// a drive departed. The source knows nothing of sections but this.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"
#include "platform/drives/mounts.h"

class GDriveEvents {
 public:
  virtual ~GDriveEvents() = default;
  // A drive arrived: `root` is its mount point, `label` its volume label in
  // the system code page ("" for a file system without one).
  virtual void OnVolumeArrival(const GStr& root, const GStr& label) = 0;
  // The drive at `root` departed. `mounts`: the mount table as it was last
  // seen, with that drive, to tell which directories were on it.
  virtual void OnDriveRemoved(const GStr& root, const std::vector<platform::Mount>& mounts) = 0;
};
