// The settings of a section that decide how its files are found and queued.
#pragma once

#include "engine/foundation/text/gstr.h"
#include "service/config/file_filters.h"

struct GSourceSettings {
  GStr name;          // the section's name: every log line begins "In <name>: "
  GStr directory;     // the watched directory, without a trailing "/"
  bool recursive = false;
  bool disableevents = false;  // periodic scans only, no change notifications
  bool archiveattr = false;    // take only files whose archive attribute is set
  GFileFilters filters;
  int initialdelay = 2;  // seconds a new or changed file waits before it is due
  GStr content_type;     // sent with every file when set
  int completionbeeps = 0;       // the tune played when the last waiting file is done
  bool completioneject = false;  // eject the drive first (only with a tune)
};
