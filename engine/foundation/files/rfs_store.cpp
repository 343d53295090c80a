/*
 * Admits writes into a directory tree against a byte quota. Reserve checks a planned write and
 * counts it as in flight; the Reservation it returns carries that count until Settle moves it into
 * the usage, or its destructor or a move assignment gives it back. All of these change the same
 * counters under one lock, while the write itself runs outside it. A Reservation points back to
 * its store, so the store must outlive it.
 */
#include "engine/foundation/files/rfs_store.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/system/directory_probes.h"
#include "platform/files/beneath.h"
#include "platform/registry/path_map.h"
#include "platform/text/codepage.h"

namespace {

std::atomic<RfsStoreProvider> installed_provider{nullptr};

// An empty or unmappable root becomes "", which RootFd takes as no store. Trailing slashes are
// dropped, but "/" itself stays.
GStr MappedRoot(const GStr& root) {
  std::string mapped;
  if (root.IsEmpty() || !platform::MapWindowsPath(root.view(), mapped)) return GStr();
  while (mapped.size() > 1 && mapped.back() == '/') mapped.pop_back();
  return GStr(mapped);
}

// The counters are 64-bit and clamped only when reported: a 5 GiB tree shows as 0xFFFFFFFF instead
// of wrapping to 1 GiB.
uint32_t Saturated(uint64_t bytes) { return bytes > RfsStore::kNoLimit ? RfsStore::kNoLimit : static_cast<uint32_t>(bytes); }

}  // namespace

RfsStore::RfsStore(const GStr& root, uint32_t quota) : root_(MappedRoot(root)), quota_(quota) {}

RfsStore::~RfsStore() {
  if (root_fd_ >= 0) close(root_fd_);
}

uint32_t RfsStore::Used() const {
  std::lock_guard<std::mutex> guard(lock_);
  return Saturated(used_);
}

int RfsStore::RootFd() {
  std::lock_guard<std::mutex> guard(lock_);
  // A failed open leaves the descriptor negative, so the next call tries again; one that succeeded
  // is kept until the destructor closes it.
  if (root_fd_ < 0 && !root_.IsEmpty()) {
    root_fd_ = platform::OpenTreeRoot(platform::Cp1252ToUtf8(root_.view())).release();
  }
  return root_fd_;
}

uint32_t RfsStore::Measure() { return GetDirectorySize(root_.c_str()); }

RfsStore::Reservation RfsStore::Reserve(uint64_t bytes, uint64_t replaced) {
  if (quota_ == kReadOnly) throw new GFuncExc(new GErrMsg('R', 10));
  Reservation reservation;
  std::lock_guard<std::mutex> guard(lock_);
  // Signed, because in_flight_ is negative while larger files are being replaced by smaller ones.
  const int64_t sum = static_cast<int64_t>(used_) + in_flight_ + static_cast<int64_t>(bytes);
  uint64_t total = sum < 0 ? 0 : static_cast<uint64_t>(sum);
  // Measuring walks the tree, so a known counter is trusted until it would refuse a write. The
  // comparison still includes the bytes to be replaced, so a replacement near the quota may
  // measure too.
  if (quota_ != kNoLimit && writers_ == 0 && (!measured_ || total > quota_)) {
    used_ = Measure();
    measured_ = true;
    total = used_ + bytes;
  }
  // The old contents are replaced: they leave the usage as the new arrive.
  const uint64_t freed = replaced <= total ? replaced : 0;
  // With quota 1000, usage 900 and 300 bytes replacing 250, the total goes from 1200 to 950:
  // admitted, with a delta of 50.
  total -= freed;
  reservation.projected_ = quota_ == kNoLimit ? Saturated(used_) : Saturated(total);
  if (quota_ != kNoLimit && total > quota_) {
    refptr<GErrMsg> error = new GErrMsg('R', 6);
    error->SetAttrNumber("used", reservation.projected_);
    error->SetAttrNumber("quota", quota_);
    throw new GFuncExc(error);
  }
  reservation.delta_ = static_cast<int64_t>(bytes) - static_cast<int64_t>(freed);
  in_flight_ += reservation.delta_;
  ++writers_;
  // Set last: a Reservation abandoned by one of the throws above has no store, so its destructor
  // gives nothing back.
  reservation.store_ = this;
  return reservation;
}

// Ends one write. Its delta always leaves in_flight_, but joins the usage only when settled; an
// unmeasured counter stays untouched, since the first measurement will find those bytes on disk.
void RfsStore::Release(int64_t delta, bool settled) {
  std::lock_guard<std::mutex> guard(lock_);
  in_flight_ -= delta;
  --writers_;
  if (settled && measured_) used_ = static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(used_) + delta));
}

void RfsStore::Count(int64_t delta) {
  std::lock_guard<std::mutex> guard(lock_);
  if (measured_) used_ = static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(used_) + delta));
}

// Emptying the source leaves a single owner of the delta, so it is released once.
RfsStore::Reservation::Reservation(Reservation&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)), delta_(other.delta_), projected_(other.projected_) {}

RfsStore::Reservation& RfsStore::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    // The reservation held so far is given up as a failed write before the new one is taken over.
    if (store_) store_->Release(delta_, false);
    store_ = std::exchange(other.store_, nullptr);
    delta_ = other.delta_;
    projected_ = other.projected_;
  }
  return *this;
}

RfsStore::Reservation::~Reservation() {
  if (store_) store_->Release(delta_, false);
}

void RfsStore::Reservation::Settle() {
  // The store pointer is cleared here, so a second Settle or the destructor does nothing more.
  if (store_) std::exchange(store_, nullptr)->Release(delta_, true);
}

std::shared_ptr<RfsStore> CurrentRfsStore() {
  // Loaded once, so that a provider exchanged by another thread cannot become null between the
  // test and the call.
  const RfsStoreProvider provider = installed_provider.load();
  return provider ? provider() : nullptr;
}

void InstallRfsStoreProvider(RfsStoreProvider provider) { installed_provider.store(provider); }
