// DNSCache: the process's resolver cache. It turns a client's address into a
// host name and a host name into an address, for host access lists, the
// request's remote host, the request log and the script functions.
//
// A caller that must not wait asks with the background flag and gets what is
// known at once; the background thread completes the entry at its next
// collection (GC). Found answers are kept for "dns_positive_ttl" seconds
// (86400 when the application has none), failures for "dns_negative_ttl"
// (7200); a new entry lives 3600 seconds until it is completed. "localhost"
// and "127.0.0.1" name a seed entry that never expires and that no look-up
// replaces. The cache holds at most kMaxKeys keys; a full cache gives up the
// key that expires first.
//
// Published entries never change: a look-up completes a copy outside the
// lock and puts it in the old entry's place, so a holder keeps what it got.
// Two threads completing one key both look it up; the later answer stays.
// Look-ups, the wake-up of the background thread and its run time go through
// network_hooks.h; the time comes from platform::CurrentClock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/network/dns_entry.h"
#include "engine/foundation/network/dns_key_table.h"
#include "engine/foundation/sync/gcriticalsection.h"

class DNSCache {
 public:
  static constexpr size_t kMaxKeys = 100000;

  // An empty cache with the localhost seed.
  DNSCache();
  DNSCache(const DNSCache&) = delete;
  DNSCache& operator=(const DNSCache&) = delete;

  // The entry for `text` (a host name or an address, trimmed of white space),
  // new or cached. With `background` an incomplete entry comes back as it is
  // and the background thread is woken to complete it; without, it is
  // completed first (Resolve).
  refptr<const DNSEntry> Find(const char* text, bool background);
  // `entry` itself when complete; else a completed copy that has taken its
  // place. A failed look-up completes it too: name settled, address kind 99.
  refptr<const DNSEntry> Resolve(const refptr<const DNSEntry>& entry);
  // Drops expired keys and completes pending entries, until none is left or
  // the background thread's run has lasted more than 10 seconds.
  void GC();
  // Empties the cache and seeds localhost again.
  void Flush();

  // What the system-information page shows, read at one moment.
  struct Listing {
    size_t size = 0;  // keys
    size_t buckets = 0;
    int64_t next_collection = 0;
    // Each entry once, under the key it was made for.
    std::vector<refptr<const DNSEntry>> entries;
  };
  Listing List();

  // When the next collection is due (seconds since 1970; 0 none).
  int64_t NextCollectionTime();
  size_t Size();

 private:
  void Place(const refptr<const DNSEntry>& copy);
  bool MayReplace(const GStr& key, const DNSEntry& copy) const;

  GCriticalSection section_;
  DNSKeyTable table_{kMaxKeys};
  int64_t next_collection_ = 0;
};

// The process's DNS cache: the one installed, else one made on first use.
DNSCache& TheDNSCache();
// Installs the process's cache (null: back to the one made on first use). The
// application object installs the cache it owns; the cache must outlive its use.
void InstallDNSCache(DNSCache* cache);
