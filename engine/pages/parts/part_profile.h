// PartProfile: the time each child of a part takes, counted under the
// child's label in the thread's profile while the thread's trace options
// have the tag-profiling bit (0x400).
//
// One lives for one generation loop: each started child closes the interval
// of the one before, so the time between two children belongs to the
// first. Ticks are elapsed nanoseconds (platform clock).
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

class GThread;

class PartProfile {
 public:
  // The trace option bit that switches tag profiling on.
  static constexpr int32_t kTagProfiling = 0x400;

  // Off without a thread or without the bit.
  explicit PartProfile(GThread* thread);
  PartProfile(const PartProfile&) = delete;
  PartProfile& operator=(const PartProfile&) = delete;

  // Closes the pending interval, then starts one under `label` (which must
  // outlive it), numbered by the thread's profile counter.
  void Start(const GStr& label);
  // Counts the pending interval, if any, and ends it.
  void Close();

 private:
  void CloseAt(int64_t now);

  GThread* thread_;
  bool on_;
  const GStr* label_ = nullptr;
  int64_t sequence_ = 0;
  int64_t started_ = 0;
};
