// Outside text as it may appear in a log line (the service log, the error
// log). File names (any byte but "/" and NUL on Linux), paths built from
// them, configured directories, URLs, request headers and messages that embed
// any of these come from whoever can drop a file, send a request or write a
// setting; formatted raw, a line feed in them would end the line and start
// one that looks like the program's own.
//
// The rule: every control character (bytes 0x00-0x1F and 0x7F) is shown as
// an escape: line feed "\n", carriage return "\r", tab "\t", any other as
// "\x" and two lowercase hex digits ("\x1b", "\x7f", "\x00"). Every other byte,
// the backslash and bytes from 0x80 up (UTF-8 and Windows-1252 names) among
// them, stays as it is, so a name without control characters logs unchanged
// and a Windows path keeps its look. The price: a name that itself holds a
// backslash followed by "n" reads like one holding a line feed; what the rule
// guarantees is that outside text never breaks or hides a log line.
//
// Messages' own line breaks are part of their formats, never passed through here.
#pragma once

#include "engine/foundation/text/gstr.h"

GStr LogSafe(const GStr& outside_text);
