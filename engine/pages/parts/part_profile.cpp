/*
 * Keeps at most one interval open, with a non-null label_ marking it as pending.
 */
#include "engine/pages/parts/part_profile.h"

#include "engine/core/thread/gthread.h"
#include "engine/core/thread/profile_entries.h"
#include "platform/time/clock.h"

namespace {

int64_t Now() { return platform::CurrentClock().ElapsedNanos(); }

}  // namespace

PartProfile::PartProfile(GThread* thread)
    : thread_(thread), on_(thread && (thread->GetTracer()->GetOptions() & kTagProfiling) != 0) {}

void PartProfile::Start(const GStr& label) {
  if (!on_) return;
  // One reading ends the old interval and starts the new: starts at 100 and 250 charge 150 to the
  // first label.
  const int64_t now = Now();
  CloseAt(now);
  label_ = &label;
  BeginProfileEntry(label);
  sequence_ = ++thread_->ProfileCounter;
  started_ = now;
}

void PartProfile::Close() {
  if (on_ && label_) CloseAt(Now());
}

void PartProfile::CloseAt(int64_t now) {
  // Makes a repeated close harmless, as when GenerateOutput closes after an error and again after
  // its loop.
  if (!label_) return;
  thread_->AddProfileTime(sequence_, *label_, now - started_);
  EndProfileEntry(*label_);
  label_ = nullptr;
}
