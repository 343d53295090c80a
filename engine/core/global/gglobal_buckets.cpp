/*
 * Gathers request figures in one-minute buckets and, beside them, load rates and error counts per
 * level. GetCurrentBucket yields the open bucket, first moving an expired one to the tail of a
 * list kept oldest first, from which TakeFinishedBuckets later hands them over. stats_lock_ guards
 * the buckets and is taken again by nested calls, so it must stay recursive. The error levels use
 * atomics and need no lock.
 */
#include <mutex>

#include "engine/core/global/gglobal.h"
#include "platform/time/clock.h"

namespace {

constexpr int64_t kBucketSeconds = 60;
constexpr double kMsPerMinute = 60000.0;
constexpr int32_t kLoadPeriods[] = {60, 300, 1800};

int64_t MonotonicMs() { return static_cast<int64_t>(platform::CurrentClock().MonotonicMs()); }

}  // namespace

// Charges the queue length that held since queue_clock, in request-minutes: 3 queued for 20000 ms
// adds 3 * 20000 / 60000 = 1. Must run before queued changes, or the past interval is charged at
// the new length.
void GGlobal::AddQueueTime(StatsBucket& bucket, int64_t now_ms) {
  if (now_ms > bucket.queue_clock) {
    bucket.queue_minutes += bucket.queued * static_cast<double>(now_ms - bucket.queue_clock) / kMsPerMinute;
  }
  bucket.queue_clock = now_ms;
}

StatsBucket* GGlobal::GetCurrentBucket() {
  std::lock_guard<GCriticalSection> guard(stats_lock_);
  RefreshClock();
  const int64_t now = GetClock();
  if (current_bucket_ && now >= current_bucket_->end) {
    AddQueueTime(*current_bucket_, MonotonicMs());
    current_bucket_->queued = queued_count_.load();
    std::unique_ptr<StatsBucket>* tail = &finished_buckets_;
    while (*tail) tail = &(*tail)->next;
    *tail = std::move(current_bucket_);
  }
  if (!current_bucket_) {
    current_bucket_ = std::make_unique<StatsBucket>();
    // Ends at the next full minute: at 125 this gives 125 - 5 + 60 = 180, and at exactly 120 also
    // 180.
    current_bucket_->end = now - now % kBucketSeconds + kBucketSeconds;
    current_bucket_->peak = active_count_.load();
    current_bucket_->queue_clock = MonotonicMs();
    current_bucket_->queued = queued_count_.load();
  }
  return current_bucket_.get();
}

StatsBucket* GGlobal::OpenBucket() {
  std::lock_guard<GCriticalSection> guard(stats_lock_);
  StatsBucket* bucket = GetCurrentBucket();
  // The count makes TakeFinishedBuckets hold the bucket back, so the pointer can still go to
  // AddBucketTimes after its minute is over.
  ++bucket->open_requests;
  return bucket;
}

void GGlobal::SetQueuedRequests(int32_t queued) {
  std::lock_guard<GCriticalSection> guard(stats_lock_);
  StatsBucket* bucket = GetCurrentBucket();
  AddQueueTime(*bucket, MonotonicMs());
  bucket->queued = queued;
}

void GGlobal::AddBucketRequest(bool cache_hit, bool parsed, double wall_ms, double kernel_ms, double user_ms) {
  std::lock_guard<GCriticalSection> guard(stats_lock_);
  StatsBucket* bucket = GetCurrentBucket();
  ++bucket->requests;
  if (cache_hit) ++bucket->cache_hits;
  if (parsed) ++bucket->parsed;
  bucket->wall_ms += wall_ms;
  bucket->kernel_ms += kernel_ms;
  bucket->user_ms += user_ms;
}

void GGlobal::CountErrorLevel(int32_t level) {
  if (level < 0 || level >= kErrorLevels) return;
  error_level_counts_[level].fetch_add(1, std::memory_order_relaxed);
  error_level_times_[level].store(GetClock(), std::memory_order_relaxed);
}

int64_t GGlobal::GetErrorLevelCount(int32_t level) const {
  return level < 0 || level >= kErrorLevels ? 0 : error_level_counts_[level].load(std::memory_order_relaxed);
}

int64_t GGlobal::GetErrorLevelTime(int32_t level) const {
  return level < 0 || level >= kErrorLevels ? 0 : error_level_times_[level].load(std::memory_order_relaxed);
}

void GGlobal::AddBucketTimes(StatsBucket* bucket, double kernel_ms, double user_ms) {
  std::lock_guard<GCriticalSection> guard(stats_lock_);
  bucket->kernel_ms += kernel_ms;
  bucket->user_ms += user_ms;
}

std::unique_ptr<StatsBucket> GGlobal::TakeFinishedBuckets() {
  std::lock_guard<GCriticalSection> guard(stats_lock_);
  GetCurrentBucket();
  // Stops at the first bucket with open requests, even if later ones have none, which keeps the
  // order: with counts 0, 1, 0 the first is returned and two stay. Moving *cut out first also ends
  // the taken list there.
  std::unique_ptr<StatsBucket>* cut = &finished_buckets_;
  while (*cut && (*cut)->open_requests.load() < 1) cut = &(*cut)->next;
  std::unique_ptr<StatsBucket> rest = std::move(*cut);
  std::unique_ptr<StatsBucket> taken = std::move(finished_buckets_);
  finished_buckets_ = std::move(rest);
  return taken;
}

void GGlobal::UpdateLoad(int32_t active) {
  std::lock_guard<GCriticalSection> guard(stats_lock_);
  StatsBucket* bucket = GetCurrentBucket();
  if (active > bucket->peak) bucket->peak = active;
  const int64_t now = MonotonicMs();
  if (last_load_update_ms_ < now && last_active_count_ > 0) {
    // The previous count is taken to have held since the last update: 4 active for 15 s make 60
    // active seconds, passed on as 1.0 for period 60 and 0.2 for 300.
    const double active_seconds = last_active_count_ * static_cast<double>(now - last_load_update_ms_) / 1000.0;
    for (int32_t period : kLoadPeriods) rates_.GetEntry("sys::load", "requests", period, active_seconds / period, true);
  }
  last_active_count_ = active;
  last_load_update_ms_ = now;
}
