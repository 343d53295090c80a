// GProfNode: one entry of a request's profile on its thread: a named part of
// the work (its depth shown by leading '.' characters), how often it was
// measured and for how long in all.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

class GProfNode : public RefBase_TS {
 public:
  GProfNode(int64_t start, const GStr& name) : start(start), name(name), depth(LeadingDots(name)) {}

  // The monotonic counter (ns) at the start of the first measured interval;
  // 0 when the caller had none.
  int64_t start;
  GStr name;
  int32_t depth;
  int32_t count = 0;
  int64_t ticks = 0;  // nanoseconds

 private:
  static int32_t LeadingDots(const GStr& name) {
    int32_t dots = 0;
    while (dots < name.GetLength() && name[dots] == '.') ++dots;
    return dots;
  }
};
