// The answer of an application that does not serve (its start failed, or it
// was halted): clients the "sysinfo acl" admits see why, in the error-only
// form of the system-information page; every other client gets a plain
// "Application Error" page, since the halt text names files, keys and
// internal state.
#pragma once

class GGlobal;
class GHttpRequest;

// Writes the page; the caller has set the status ("500 Application Error").
void WriteUnhealthyPage(GHttpRequest& request, GGlobal& global);
