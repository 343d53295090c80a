// The service's main routine, run by the service entry under systemd and by
// the "interactive" command.
//
// What it does today: read the settings (which opens the log and writes the
// start line), report the service running, wait for the stop event, and write
// the exit line. Loading the sections and the loop of processing passes come
// in between, in place of the plain wait.
#pragma once

#include "engine/foundation/gstr.h"

// Returns when the service has stopped. A start-up failure is logged at level
// -1 as "Got exception: %s\n" and ends the routine in order.
void run_service(const GStr& name);
