// Gives an active section the collector of its files: the directory source
// and queue (sources/directory/directory_files.h), delivering through the
// section and ejecting its drive through it when the work is done; the UDP
// devices a listening section knows expire at each full scan. The
// archive fingerprints of files on file systems without extended
// attributes are kept beside the registry's state file, per service and section.
#pragma once

#include "platform/machine/beeper.h"
#include "platform/events/event_loop.h"
#include "service/sections/section.h"

// `events`, `beeper` (null: beeps are logged) and `drives` must outlive the section.
void CollectFiles(GSection& section, platform::EventLoop& events, platform::Beeper* beeper, GDriveMonitor& drives);
