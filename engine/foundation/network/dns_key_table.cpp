/*
 * Maps keys to shared entries and keeps two indexes beside the map: keys by expiry, and keys of
 * incomplete entries. The indexes stay right only while stored entries do not change. Nothing here
 * locks; DNSCache calls it with its lock held.
 */
#include "engine/foundation/network/dns_key_table.h"

refptr<const DNSEntry> DNSKeyTable::Find(const GStr& key) const {
  auto found = map_.find(key);
  return found == map_.end() ? nullptr : found->second;
}

void DNSKeyTable::Put(const GStr& key, const refptr<const DNSEntry>& entry) {
  auto found = map_.find(key);
  if (found != map_.end()) {
    // Must come before the overwrite, as the old entry's expiry is needed to find its index
    // record.
    Unindex(key, *found->second);
    found->second = entry;
  } else {
    // Only a new key can evict another; replacing one leaves the size as it is.
    if (map_.size() >= max_keys_ && !by_expiry_.empty()) {
      GStr earliest = by_expiry_.begin()->second;  // a copy: erasing frees the index's own
      Erase(earliest);
    }
    map_.emplace(key, entry);
  }
  Index(key, *entry);
}

std::vector<refptr<const DNSEntry>> DNSKeyTable::OwnEntries() const {
  std::vector<refptr<const DNSEntry>> entries;
  for (const auto& [key, entry] : map_) {
    // Skips the extra keys, under which the same entry is filed again.
    if (key == entry->key) entries.push_back(entry);
  }
  return entries;
}

void DNSKeyTable::Erase(const GStr& key) {
  auto found = map_.find(key);
  if (found == map_.end()) return;
  Unindex(key, *found->second);
  map_.erase(found);
}

void DNSKeyTable::Clear() {
  map_.clear();
  by_expiry_.clear();
  pending_.clear();
}

bool DNSKeyTable::EarliestExpiry(GStr* key, int64_t* expiry) const {
  if (by_expiry_.empty()) return false;
  *expiry = by_expiry_.begin()->first;
  *key = by_expiry_.begin()->second;
  return true;
}

refptr<const DNSEntry> DNSKeyTable::AnyPending() const {
  return pending_.empty() ? nullptr : Find(*pending_.begin());
}

void DNSKeyTable::Index(const GStr& key, const DNSEntry& entry) {
  if (entry.expiry != 0) by_expiry_.emplace(entry.expiry, key);
  if (!entry.IsComplete()) pending_.insert(key);
}

void DNSKeyTable::Unindex(const GStr& key, const DNSEntry& entry) {
  // For an expiry of 0 there is no record, and the erase does nothing.
  by_expiry_.erase({entry.expiry, key});
  pending_.erase(key);
}
