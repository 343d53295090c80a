// The content type a static file is served with, decided from its name
// alone: the text from the name's last '.' on is the extension, looked up as
// HKEY_CLASSES_ROOT\<extension> "Content Type" (key names without case);
// without a registered type ".js" is "text/javascript" and ".css" "text/css"
// (any case), anything else "application/octet-stream".
#pragma once

#include "engine/foundation/text/gstr.h"

inline constexpr char kOctetStream[] = "application/octet-stream";

GStr ContentTypeOfName(const GStr& name);
