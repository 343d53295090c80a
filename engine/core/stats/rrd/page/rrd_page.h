// The statistics graphs below "/sysinfo/rrd": the index page with its spans
// and the four graph images, drawn by rrdtool when asked for.
//
// A name that is neither the index nor one of the graphs' images, and a
// graph that cannot be drawn, answer 404 (H015) with the reason as its
// description; nothing of a requested name reaches rrdtool.
#pragma once

#include <string_view>

class GHttpRequest;

// Answers `rest`, the path below "/sysinfo" beginning with "/rrd": the
// index for "/rrd", "/rrd/" and "/rrd/index...", an image for
// "/rrd/<graph>-<span>.png". The chosen span is the request variable
// "input::s" when the "input" scope is on the request's stack.
void ShowRrdPage(GHttpRequest& request, std::string_view rest);
