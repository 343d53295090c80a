// What the system-information list pages share: the page head with the
// style sheet of their tables, the options they read from the request's
// "input" scope, and the escaping of every text they insert.
#pragma once

#include "engine/foundation/text/gstr.h"

class GGlobal;
class GHttpRequest;

// The application object the pages describe (W001 when there is none).
GGlobal& SysinfoApplication();

// How the tables' cells align their text vertically.
enum class SysinfoCellAlignment { kMiddle, kTop };

// The head of a system-information page up to its body: the title and the
// tables' style sheet. `title` is HTML already.
GStr SysinfoHead(const char* title, SysinfoCellAlignment cells);

// The head of a system-information page: the title, the tables' style sheet
// and the heading "Sysinfo: <heading>", whose first word links back to the
// overview. `title` and `heading` are HTML already.
GStr SysinfoPageHead(GHttpRequest& request, const char* title, const char* heading, SysinfoCellAlignment cells);

// Answers "200 OK" as text/html and writes the head, cells aligned middle.
void BeginSysinfoTablePage(GHttpRequest& request, const char* title, const char* heading);

// The first four letters of "input::sort"; `fallback` when it is empty.
GStr ReadSortLetters(GHttpRequest& request, const char* fallback);
// True when the option reads "true" in any case.
bool IsSysinfoInputTrue(GHttpRequest& request, const char* name);

// `text` HTML-escaped.
GStr EscapedHtml(GStr text);
// The request's script name, HTML-escaped, for the pages' own links.
GStr EscapedScriptName(GHttpRequest& request);
