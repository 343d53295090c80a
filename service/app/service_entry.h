// The kestro command line and the service entry.
//
//   kestro install [name]             register the service with systemd
//   kestro uninstall [name]           stop it and remove the registration
//   kestro interactive [name]         run it in the console (Ctrl+C stops)
//   kestro running_as_service [name]  what the registered unit runs
//
// The name defaults to "Kestro"; commands match in any case. Without a
// command the usage text goes to standard error and the exit code is 1; an
// unknown command is reported and exits 1 too (a mistyped command must not
// read as success). A failure (a thrown message) is printed to standard error
// and exits 2.
#pragma once

#include "engine/foundation/text/gstr.h"

// The text printed when no command is given.
GStr UsageText();

// The program's main: returns its exit code.
int kestro_main(int argc, char** argv);

// The service's side of a start by systemd: attaches to the manager, reports
// START_PENDING, runs the main routine and reports STOPPED. False when the
// routine ended by a failure, so that the unit shows as failed.
bool service_main(const GStr& name);
