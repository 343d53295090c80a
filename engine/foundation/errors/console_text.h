// The text of an error report as a console or another program's log (httpd's,
// the service's) shows it: without the stack dump, which stays in the
// engine's own error log, and without the HTML markup of the catalogue's
// texts, which are written for pages.
#pragma once

#include "engine/foundation/text/gstr.h"

// Drops every "Internal stack dump follows:" ... "-----------(end)------------"
// block and every tag ("<br>" and "<p>" become line breaks where no line
// break follows them), turns the character entities back into characters,
// and drops blanks and line breaks at the end.
GStr ConsoleText(const GStr& report);
