/*
 * Answers host look-ups from a table guarded by section_ and completes entries with look-ups made
 * outside that lock. Find files an entry at once; Resolve, called by Find or by GC, fills a copy
 * and lets Place store it under its key, its address and its name. next_collection_ links the two
 * sides: Find and Resolve bring it forward, and GC does nothing before that time.
 */
#include "engine/foundation/network/dns_cache.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/application_hooks.h"
#include "engine/foundation/hooks/network_hooks.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/network/dns_lookup.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"
#include "platform/time/clock.h"

namespace {

constexpr int64_t kNewEntryLifetime = 3600;
constexpr int64_t kPositiveTimeToLive = 86400;
constexpr int64_t kNegativeTimeToLive = 7200;
constexpr int64_t kIdleCollectionInterval = 60;
constexpr uint64_t kCollectionBudgetMs = 10000;

int64_t Now() { return platform::CurrentClock().NowSeconds(); }

// The application's parameter `name` as a number of seconds (negative
// values count as 0), or `fallback` when there is none or it cannot be read.
int64_t TimeToLive(const char* name, int64_t fallback) {
  ApplicationHooks* application = Application();
  if (application == nullptr) return fallback;
  GStr value;
  try {
    // A parameter set to the empty string counts as not set.
    if (!application->GetParameter(name, value) || value.IsEmpty()) return fallback;
  } catch (GFatalExc* failure) {
    // The exception is thrown as a pointer, so the handler has to delete it.
    std::unique_ptr<GFatalExc> drop(failure);
    return fallback;
  }
  // Text that does not start with a number gives 0, not the fallback; values above INT_MAX are cut
  // to it.
  long long seconds = strtoll(value.c_str(), nullptr, 10);
  if (seconds < 0) return 0;
  return seconds > INT_MAX ? INT_MAX : seconds;
}

// With 0 seconds the entry keeps the expiry it was created with. An entry made at 1000 and
// completed at 1010 lasts until 87410 with 86400 seconds, but until 4600 with 0.
void ApplyTimeToLive(DNSEntry& entry, const char* parameter, int64_t fallback) {
  int64_t seconds = TimeToLive(parameter, fallback);
  if (seconds > 0) entry.expiry = Now() + seconds;
}

std::atomic<DNSCache*> installed{nullptr};

}  // namespace

DNSCache::DNSCache() { Flush(); }

refptr<const DNSEntry> DNSCache::Find(const char* text, bool background) {
  GStr key(text);
  key.Trim();
  refptr<const DNSEntry> entry;
  {
    // Searching and inserting under one lock keeps two threads from filing separate entries for
    // the same new key.
    std::lock_guard<GCriticalSection> lock(section_);
    entry = table_.Find(key);
    if (entry) {
      TraceLine("Found entry in hash (size=%d)", static_cast<int>(table_.Size()));
    } else {
      entry = new DNSEntry(key, Now() + kNewEntryLifetime);
      table_.Put(key, entry);
      TraceLine("Adding node '%s' to hash (size=%d)", key.c_str(), static_cast<int>(table_.Size()));
    }
    if (background) {
      if (!entry->IsComplete()) {
        TraceLine("Scheduling background lookup");
        // GC returns early before next_collection_, so without this the woken thread could find
        // nothing due. The wake-up runs with section_ held, so the hook must not wait for a thread
        // that needs this cache.
        next_collection_ = Now();
        Network().WakeBackground();
      }
      return entry;
    }
  }
  // The lock is released by now, so a slow resolver does not hold up other callers.
  return entry->IsComplete() ? entry : Resolve(entry);
}

refptr<const DNSEntry> DNSCache::Resolve(const refptr<const DNSEntry>& entry) {
  if (entry->IsComplete()) return entry;
  TraceLine("entry = '%s'", entry->key.c_str());
  refptr<DNSEntry> copy = new DNSEntry(*entry);
  // An entry made for a name lacks its address, and one made for an address lacks its name;
  // name_known tells which look-up is due.
  bool found = copy->name_known ? LookUpAddress(*copy) : LookUpName(*copy);
  if (found) {
    ApplyTimeToLive(*copy, "dns_positive_ttl", kPositiveTimeToLive);
  } else {
    TraceLine("Lookup failed: %s", GetErrorText(platform::GetLastError()).c_str());
    // Both fields are settled so that IsComplete holds. Otherwise the entry would stay pending and
    // GC would pick it again on every pass.
    copy->name_known = true;
    copy->address_kind = DNSEntry::kFailed;
    ApplyTimeToLive(*copy, "dns_negative_ttl", kNegativeTimeToLive);
  }
  std::lock_guard<GCriticalSection> lock(section_);
  // The collection time only moves earlier here, unless it is 0, which means none is planned.
  if (copy->expiry != 0 && (next_collection_ == 0 || next_collection_ > copy->expiry)) {
    next_collection_ = copy->expiry;
  }
  Place(copy);
  return copy;
}

// The caller holds section_. The copy goes under its own key without a test; the address and the
// name are extra keys and must pass MayReplace.
void DNSCache::Place(const refptr<const DNSEntry>& copy) {
  table_.Put(copy->key, copy);
  if (!copy->address_text.IsEmpty() && copy->address_kind != DNSEntry::kUnknown &&
      MayReplace(copy->address_text, *copy)) {
    table_.Put(copy->address_text, copy);
    TraceLine("Adding node addr '%s' to hash (size=%d)", copy->address_text.c_str(),
              static_cast<int>(table_.Size()));
  }
  if (!copy->host_name.IsEmpty() && copy->name_known && MayReplace(copy->host_name, *copy)) {
    table_.Put(copy->host_name, copy);
    TraceLine("Adding node name '%s' to hash (size=%d)", copy->host_name.c_str(),
              static_cast<int>(table_.Size()));
  }
}

// Under a key of its own, a copy replaces its old entry. Under another key
// it never replaces the seed, and an answer for an address never replaces an
// entry made for a host name: a reverse zone must not redirect a name.
bool DNSCache::MayReplace(const GStr& key, const DNSEntry& copy) const {
  if (key == copy.key) return true;
  refptr<const DNSEntry> standing = table_.Find(key);
  if (!standing) return true;
  // An expiry of 0 marks the seed, since Find gives every entry it makes an expiry.
  if (standing->expiry == 0) return false;
  // If the look-up of an address answers with a name that already has an entry of its own,
  // created_for_name is false for the copy and true for the standing entry, so that entry stays.
  return copy.created_for_name || !standing->created_for_name;
}

void DNSCache::GC() {
  {
    std::lock_guard<GCriticalSection> lock(section_);
    if (Now() < next_collection_) return;
  }
  TraceLine("DNSCache::GC");
  int expired = 0;
  for (;;) {
    // The budget is tested between look-ups, so a single slow one can overrun it.
    if (Network().BackgroundRunTimeMs() > kCollectionBudgetMs) return;
    // Declared outside the locked block: the reference keeps the entry alive while Resolve works
    // without the lock.
    refptr<const DNSEntry> pending;
    {
      std::lock_guard<GCriticalSection> lock(section_);
      TraceLine("Starting GC run on hash (size=%d)", static_cast<int>(table_.Size()));
      int64_t now = Now();
      GStr key;
      int64_t expiry;
      // Keys expire one by one, so an entry filed under three keys counts three times in expired.
      while (table_.EarliestExpiry(&key, &expiry) && expiry <= now) {
        table_.Erase(key);
        ++expired;
        TraceLine("Expiring node '%s' from hash (size=%d)", key.c_str(), static_cast<int>(table_.Size()));
      }
      pending = table_.AnyPending();
      if (!pending) {
        // At 5000 with the earliest expiry at 5400 the next run is due at 5400; with only the seed
        // left, at 5060.
        next_collection_ = table_.EarliestExpiry(&key, &expiry) ? expiry : now + kIdleCollectionInterval;
        break;
      }
    }
    Resolve(pending);
  }
  TraceLine("Expired %d cached DNS entries", expired);
}

void DNSCache::Flush() {
  // The seed's expiry stays 0, which keeps it out of the expiry index and so from being expired or
  // evicted.
  refptr<DNSEntry> seed = new DNSEntry();
  seed->key = "localhost";
  seed->host_name = "localhost";
  seed->name_known = true;
  seed->address_text = "127.0.0.1";
  seed->address_kind = DNSEntry::kIPv4;
  seed->ipv4 = htonl(INADDR_LOOPBACK);
  seed->created_for_name = true;
  std::lock_guard<GCriticalSection> lock(section_);
  table_.Clear();
  // Zero also lets the next GC call pass its time test.
  next_collection_ = 0;
  table_.Put(seed->key, seed);
  table_.Put(seed->address_text, seed);
}

int64_t DNSCache::NextCollectionTime() {
  std::lock_guard<GCriticalSection> lock(section_);
  return next_collection_;
}

DNSCache::Listing DNSCache::List() {
  std::lock_guard<GCriticalSection> lock(section_);
  return Listing{table_.Size(), table_.BucketCount(), next_collection_, table_.OwnEntries()};
}

size_t DNSCache::Size() {
  std::lock_guard<GCriticalSection> lock(section_);
  return table_.Size();
}

DNSCache& TheDNSCache() {
  if (DNSCache* cache = installed.load(std::memory_order_acquire)) return *cache;
  // Made once and never destroyed, so no thread finds it gone during exit.
  static DNSCache* const made_on_first_use = new DNSCache();
  return *made_on_first_use;
}

void InstallDNSCache(DNSCache* cache) { installed.store(cache, std::memory_order_release); }
