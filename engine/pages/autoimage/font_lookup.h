// The font file of an autoimage, from the Windows font table in the
// registry (platform/registry/font_view.h).
#pragma once

#include <string>

#include "engine/foundation/text/gstr.h"

// The file of the first name in `font_list` (split at every ',', blanks
// kept) whose value "<name>[ <style>] (TrueType)" the table holds. A value
// that begins with '/' is the path; one with a drive letter or a leading
// backslash goes through the path map; any other lies in the font directory.
// The path is in UTF-8, as libgd opens it. Raises (GFatalExc*) C001 when the
// table's key does not open, W019 ("font": the whole list) when no name is
// found.
std::string FindFontFile(const GStr& font_list, const GStr& style);
