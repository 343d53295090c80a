// An engine text (a halt text, a report: several lines, tab-indented) cut
// into lines for httpd's error log, which writes one entry per call and
// shows a line break or tab inside an entry only escaped ("\n", "\t").
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text's lines without their breaks ("\n" or "\r\n"), tabs made two
// spaces, blank lines left out; empty for a blank text.
std::vector<std::string> LogLines(std::string_view text);
