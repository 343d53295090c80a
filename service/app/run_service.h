// The service's main routine, run by the service entry under systemd and by
// the "interactive" command.
//
// Start-up, in this order: the out-of-memory handler and its reserve, the
// settings, the lock that keeps a second process from serving the same name
// on the same registry store (it then stops with "%s is already running on
// this registry store"), the sections ("Monitoring %d director%s"), the check that all
// internal URLs name one application and the Strovane engine that serves
// them (service/delivery/internal: its module is loaded only then), the stop event, the sockets and
// directory collectors of the sections on the event loop, the watch of the
// mount table, the report RUNNING; then the loop of processing passes and
// waits (main_loop.h) until the stop event is set; removable drives arrive
// and depart during its waits (sources/drives/drive_monitor.h). Shut-down, in
// this order: the sections (their watches and sockets), the engine, the
// reserve, the exit line "### %s exits ###".
#pragma once

#include "engine/foundation/text/gstr.h"

// Returns when the service has stopped: true after a stop request, false
// after a start-up failure or a failure thrown while the loop runs, which is
// logged at level -1 as "Got exception: %s\n" and ends the routine in order;
// false also after the engine's restart page asked for the process to end
// ("exit"), so that the service manager starts it again.
bool run_service(const GStr& name);
