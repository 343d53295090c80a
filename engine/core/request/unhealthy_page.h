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
// The headings of the application's state, for clients the guard admits:
// why it failed to start or was halted (with the escaped halt text), and a
// scheduled restart; nothing for a healthy application.
void WriteHealthHeadings(GHttpRequest& request, GGlobal& global);
