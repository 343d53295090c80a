// The log browser's directory page: one row per entry (name, size,
// modification time), sortable by each column.
#pragma once

#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/text/gstr.h"

// Answers with the listing of `directory`; `sub_path` ("/", "/2026/") names
// it in the title. C003 when the directory cannot be read.
void WriteLogListing(GHttpRequest& request, const GStr& directory, const GStr& sub_path);
