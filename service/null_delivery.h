// The "null" destination: a file is accepted as delivered without being read
// or sent anywhere, and the response actions see status 200.
#pragma once

#include "platform/exclusive_open.h"
#include "service/file_entry.h"

constexpr int kStatusDelivered = 200;

// Closes the file unread, logs it processed for `section` and returns 200.
// The caller has counted the try.
int DeliverToNull(const GStr& section, const GFileEntry& entry, platform::ExclusiveFile file);
