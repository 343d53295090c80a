// The restricted file store of an engine instance: the directory tree below
// the setting "rfs directory" that templates may read, and write within the
// byte quota of "rfs quota".
//
// Invariant: the bytes admitted for writes never pass the quota. A writer
// reserves its bytes (Reserve) under the store's lock before it writes and
// settles them when it ends (Settle, or the reservation's end on a failure);
// the write itself runs outside the lock, so concurrent writers that would
// together pass the quota are refused rather than both admitted.
//
// The usage counter is a cache of the tree's size, shown as 0 until first
// measured. It is measured (GetDirectorySize) by the first limited write and
// whenever a write would pass the quota, but only while no write is in
// flight, whose bytes would count twice.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/foundation/text/gstr.h"

class RfsStore {
 public:
  static constexpr uint32_t kReadOnly = 0;
  static constexpr uint32_t kNoLimit = 0xFFFFFFFF;

  // `root`: the setting's text (engine text, mapped to a Linux directory);
  // "" for no store. `quota` as parsed from "rfs quota".
  RfsStore(const GStr& root, uint32_t quota);
  ~RfsStore();
  RfsStore(const RfsStore&) = delete;
  RfsStore& operator=(const RfsStore&) = delete;

  // The root as a Linux path in engine text ("" without a store).
  const GStr& Root() const { return root_; }
  uint32_t Quota() const { return quota_; }
  // The cached usage; 0 when not measured.
  uint32_t Used() const;

  // The root's O_PATH descriptor, opened on first use; -1 with errno set when
  // it cannot be opened.
  int RootFd();

  // Bytes admitted for one write, given back unless Settle took them.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    ~Reservation();
    // The write succeeded: its bytes join the usage counter.
    void Settle();
    // The usage the write leads to, as the quota check saw it.
    uint32_t Projected() const { return projected_; }

   private:
    friend class RfsStore;
    RfsStore* store_ = nullptr;
    int64_t delta_ = 0;
    uint32_t projected_ = 0;
  };

  // Admits a write of `bytes` that replaces `replaced` bytes of an existing
  // file (0 for append or a new file). R010 on a read-only store; R006 with
  // "used" (the projected usage) and "quota" when it would pass the quota.
  Reservation Reserve(uint64_t bytes, uint64_t replaced);

  // Changes a measured counter by `delta` (a deletion lowers it, never below
  // 0).
  void Count(int64_t delta);

 private:
  void Release(int64_t delta, bool settled);
  uint32_t Measure();

  const GStr root_;
  const uint32_t quota_;
  mutable std::mutex lock_;
  int root_fd_ = -1;
  uint64_t used_ = 0;
  bool measured_ = false;
  int64_t in_flight_ = 0;  // reserved bytes of writes not ended
  int writers_ = 0;
};

// The store of the application in use, as the store functions reach it;
// null when there is none.
using RfsStoreProvider = std::shared_ptr<RfsStore> (*)();
std::shared_ptr<RfsStore> CurrentRfsStore();
// Installs the provider (null: no store). Set at start-up or by a test.
void InstallRfsStoreProvider(RfsStoreProvider provider);
