// The content type of a file: what a sender that sends one (HTTP, HTTPS,
// internal URLs) puts in its request. Destinations that send none ("null",
// FTP, UDP) never ask, so their files cost no registry look-up.
#pragma once

#include "engine/foundation/text/gstr.h"
#include "service/config/source_settings.h"
#include "service/queue/file_entry.h"

// The content type of a file by its extension: the "Content Type" value of
// HKEY_CLASSES_ROOT\.<extension> (from /etc/mime.types unless the registry
// store sets one), else "application/octet-stream".
GStr ContentTypeForExtension(const GStr& extension);

// The entry's content type, settled at the first delivery that asks and kept
// in the entry: the section's "content-type" when set; else by the extension
// of the name, when it has one; else "application/octet-stream".
const GStr& SettleContentType(GFileEntry& entry, const GSourceSettings& settings);
