/*
 * Finds a function's overloads by name in two steps: a small per-thread table keyed by the name's
 * address, then a chained hash table. The constructor groups the overloads by key, lays them out
 * in one contiguous array and links the keys into buckets; lookups afterwards only read the map.
 * Indexes rather than pointers link the keys, with -1 for none.
 */
#include "engine/funcs/registry/func_key_map.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "engine/foundation/text/cp1252_chars.h"

namespace {

// Pre-incremented, so ids start at 1 and the 0 of an unused RecentFind matches no map.
std::atomic<uint64_t> last_map_id{0};

struct RecentFind {
  const char* name = nullptr;
  uint64_t map = 0;
  int32_t key = -1;
};

constexpr size_t kRecentFinds = 64;  // a power of two
thread_local std::array<RecentFind, kRecentFinds> recent_finds;

RecentFind& RecentFindOf(const char* name) {
  const auto address = reinterpret_cast<uintptr_t>(name);
  // Mixing in higher address bits spreads names whose low bits agree through alignment. Two names
  // sharing a slot just overwrite each other.
  return recent_finds[(address ^ (address >> 7)) & (kRecentFinds - 1)];
}

// strcmp stops at the end of either text, so a shorter name is read no
// further than its own end.
bool IsText(const char* name, const GStr& text) { return std::strcmp(name, text.c_str()) == 0; }

}  // namespace

FuncKeyMap::FuncKeyMap(const std::vector<std::unique_ptr<FuncDef>>& defs) : id_(++last_map_id) {
  for (size_t c = 0; c < upper_.size(); ++c) upper_[c] = cp1252::ToUpper(static_cast<unsigned char>(c));

  // The keys in order of first registration, each with its overloads in order.
  std::unordered_map<GStr, size_t> places;
  std::vector<std::vector<const FuncDef*>> grouped;
  for (const std::unique_ptr<FuncDef>& def : defs) {
    const auto [place, added] = places.try_emplace(def->GetKey(), keys_.size());
    if (added) {
      const GStr& key = def->GetKey();
      size_t length = 0;
      // The key text is borrowed from the overload, which must outlive the map. The three last
      // fields are placeholders until the loops below fill them.
      keys_.push_back(Key{&key, cp1252::Lower(key.view()), Hash(key.c_str(), length), 0, 0, -1});
      grouped.emplace_back();
    }
    grouped[place->second].push_back(def.get());
  }
  for (size_t at = 0; at < keys_.size(); ++at) {
    keys_[at].first = static_cast<uint32_t>(overloads_.size());
    keys_[at].count = static_cast<uint32_t>(grouped[at].size());
    overloads_.insert(overloads_.end(), grouped[at].begin(), grouped[at].end());
  }

  // Five keys give 8 buckets and mask 7. The minimum of 1 keeps a bucket to look in when there are
  // no keys.
  buckets_.assign(std::bit_ceil(std::max<size_t>(keys_.size(), 1)), -1);
  const uint32_t mask = static_cast<uint32_t>(buckets_.size() - 1);
  // Going backwards while pushing at the head leaves each chain in order of first registration.
  for (size_t at = keys_.size(); at-- > 0;) {
    int32_t& head = buckets_[keys_[at].hash & mask];
    keys_[at].next = head;
    head = static_cast<int32_t>(at);
  }
}

uint32_t FuncKeyMap::Hash(const char* name, size_t& length) const {
  uint32_t hash = 0;
  for (length = 0; name[length]; ++length) {
    // For "ab" the bytes are 65 and 66, so the hash is 65 * 31 + 66 = 2081, which mask 7 puts in
    // bucket 1. Bytes from 0x80 up count as negative, wrapping modulo 2^32.
    const auto c = static_cast<signed char>(upper_[static_cast<unsigned char>(name[length])]);
    hash = hash * 31 + static_cast<uint32_t>(static_cast<int32_t>(c));
  }
  return hash;
}

// Needs a name at least as long as the key; FindKey compares the lengths first.
bool FuncKeyMap::SameKey(const char* name, const GStr& key) const {
  const char* upper = key.c_str();
  for (int i = 0; i < key.GetLength(); ++i) {
    if (upper_[static_cast<unsigned char>(name[i])] != static_cast<unsigned char>(upper[i])) return false;
  }
  return true;
}

int32_t FuncKeyMap::FindKey(const char* name) const {
  size_t length = 0;
  const uint32_t hash = Hash(name, length);
  for (int32_t at = buckets_[hash & (buckets_.size() - 1)]; at >= 0;) {
    const Key& key = keys_[static_cast<size_t>(at)];
    if (key.hash == hash && static_cast<size_t>(key.text->GetLength()) == length && SameKey(name, *key.text)) {
      return at;
    }
    at = key.next;
  }
  return -1;
}

FuncKeyMap::Overloads FuncKeyMap::OverloadsOf(int32_t key) const {
  if (key < 0) return {};
  const Key& found = keys_[static_cast<size_t>(key)];
  const FuncDef* const* first = overloads_.data() + found.first;
  return {first, first + found.count};
}

FuncKeyMap::Overloads FuncKeyMap::Find(const char* name) const {
  RecentFind& recent = RecentFindOf(name);
  // The map id must match before the remembered key is used as an index, as it may come from
  // another map. The text is compared too, because a buffer at the same address can hold a new
  // name.
  if (recent.name == name && recent.map == id_ && IsText(name, keys_[static_cast<size_t>(recent.key)].lower)) {
    return OverloadsOf(recent.key);
  }
  const int32_t key = FindKey(name);
  // Unknown names are not remembered, so a stored key is a valid index in its map.
  if (key >= 0) recent = RecentFind{name, id_, key};
  return OverloadsOf(key);
}
