/*
 * Keeps a moving threshold, so a steady high load such as 97 dumps once.
 */
#include "service/app/memory_watch.h"

bool GMemoryWatch::Check(int load_percent) {
  const bool dump = load_percent > threshold_;
  if (dump) threshold_ = load_percent;
  if (load_percent < kRearmBelow) threshold_ = kInitialThreshold;
  return dump;
}
