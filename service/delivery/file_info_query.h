// The file information query: what HTTP, HTTPS and internal deliveries tell
// the receiver of a file besides its bytes, appended to the URL's path.
//
//   <extra>?filename=<name>&mtime=<YYYY-MM-DD+hh:mm:ss>&retry=<n>
//
// The URL's own extra part (query and fragment, as written) comes first, then
// "&" when there is one, else "?". The name is URL-encoded (letters, digits
// and "_" kept, every other byte %XX): with "preservedirs" the name relative
// to the section's directory, its subdirectories joined by "\" (%5C) as
// receivers of this query have always been sent them, else the name alone.
// The time is the file's modification time in local time; the retry count is
// the number of earlier deliveries of the file (0 at the first). With
// "disablefileinfo" the path is followed by the extra part alone.
#pragma once

#include <cstdint>
#include <ctime>

#include "engine/foundation/text/gstr.h"
#include "service/config/section_config.h"
#include "service/queue/file_entry.h"

// The query after the path for the file `relative_name` ("sub/name").
GStr FileInfoQuery(const GStr& extra, const GStr& relative_name, bool preservedirs, time_t mtime, int32_t retry,
                   bool disablefileinfo);

// The request path of the delivery of `entry` by `section`: the URL's path
// and the query. Called by a delivery, once its try is counted in the entry.
GStr RequestPath(const GSectionConfig& section, const GFileEntry& entry);
