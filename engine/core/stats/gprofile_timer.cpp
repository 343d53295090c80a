/*
 * Notes the clock, processor times and request totals when made, and hands the owner the
 * differences when stopped. The request is read again in Stop, so it must outlive the timer or an
 * earlier Stop.
 */
#include "engine/core/stats/gprofile_timer.h"

#include "engine/core/stats/thread_times_sampler.h"
#include "platform/time/clock.h"

GProfileTimer::GProfileTimer(GProfile* owner, const ProfiledRequest* request) : owner_(owner), request_(request) {
  if (owner_) {
    start_ticks_ = platform::CurrentClock().ElapsedNanos();
    start_times_ = ThreadTimesSampler::OfThisThread().At(start_ticks_);
  }
  if (request_) {
    start_db_wait_ = request_->GetDBWaitTime();
    start_generated_ = request_->GetBytesGenerated();
    start_output_ = request_->GetBytesOutput();
  }
}

void GProfileTimer::Stop() {
  if (!owner_) return;
  owner_->AddRun(start_ticks_, start_times_, request_ ? request_->GetDBWaitTime() - start_db_wait_ : 0);
  if (request_) {
    // Unsigned differences stay right across a wrap of the request's counters.
    owner_->AddBytes(static_cast<uint32_t>(request_->GetBytesGenerated() - start_generated_),
                     static_cast<uint32_t>(request_->GetBytesOutput() - start_output_));
  }
  // Without an owner a further Stop returns at once, so the destructor does not count a run that
  // was stopped by hand.
  owner_ = nullptr;
  request_ = nullptr;
}
