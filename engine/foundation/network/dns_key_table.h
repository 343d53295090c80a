// The DNS cache's map from key to entry, bounded in size.
//
// One entry may stand under several keys (the text it was made for, its
// address text, its host name). Besides the map the table keeps the keys in
// order of expiry and the keys of incomplete entries, so that collection
// finds expired and pending keys without walking the map, and a full table
// gives up its earliest-expiring key first. Entries that never expire (the
// localhost seed) are never given up. Not thread-safe: the cache locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/network/dns_entry.h"

class DNSKeyTable {
 public:
  explicit DNSKeyTable(size_t max_keys) : max_keys_(max_keys) {}

  // The entry under `key`, or null.
  refptr<const DNSEntry> Find(const GStr& key) const;
  // Puts `entry` under `key`, replacing what stood there; a new key in a
  // full table first drops the key that expires first.
  void Put(const GStr& key, const refptr<const DNSEntry>& entry);
  void Erase(const GStr& key);
  void Clear();

  // The key that expires first and its expiry; false when no key expires.
  bool EarliestExpiry(GStr* key, int64_t* expiry) const;
  // An entry that is not complete yet, or null.
  refptr<const DNSEntry> AnyPending() const;

  // Each entry once: those that stand under the key they were made for.
  std::vector<refptr<const DNSEntry>> OwnEntries() const;

  size_t Size() const { return map_.size(); }
  size_t BucketCount() const { return map_.bucket_count(); }

 private:
  void Index(const GStr& key, const DNSEntry& entry);
  void Unindex(const GStr& key, const DNSEntry& entry);

  size_t max_keys_;
  std::unordered_map<GStr, refptr<const DNSEntry>> map_;
  std::set<std::pair<int64_t, GStr>> by_expiry_;
  std::set<GStr> pending_;
};
