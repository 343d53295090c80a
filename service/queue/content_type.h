// The content type of a file by its extension: the "Content Type" value of
// HKEY_CLASSES_ROOT\.<extension> (from /etc/mime.types unless the registry
// store sets one), else "application/octet-stream".
#pragma once

#include "engine/foundation/text/gstr.h"

GStr ContentTypeForExtension(const GStr& extension);
