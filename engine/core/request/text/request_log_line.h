// The request's line in the request log, as it is first written: time,
// client, user "?", status "???", the thread, method, path and query. Later
// steps overwrite the client, user and status fields in place, so their
// places are fixed relative to the line's stored offset.
//
// The client field is 20 characters wide and starts 24 characters into the
// line; a longer client address pushes the rest of the line to the right,
// and the stored offset moves with it (`offset_shift`), so that the stored
// offset + 45 is always the user field and + 62 the status field.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

struct RequestLogStart {
  GStr text;                 // ends in CR LF
  int64_t offset_shift = 0;  // added to the line's position for the stored offset
};

inline constexpr int kLogClientField = 24;
inline constexpr int kLogClientWidth = 20;
inline constexpr int kLogUserField = 45;
inline constexpr int kLogUserWidth = 16;
inline constexpr int kLogStatusField = 62;
inline constexpr int kLogStatusWidth = 20;

// `start_time` is the 23-character time text of the request's start.
RequestLogStart FormatRequestLogStart(const GStr& start_time, const GStr& client, unsigned long thread_id,
                                      const GStr& method, const GStr& path, const GStr& query);

// The client field's new text: `client` left-aligned in `width` characters.
GStr FormatLogClientField(const GStr& client, int width);
