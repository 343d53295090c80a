/*
 * Keeps named nodes in a hash table that preserves the order of insertion. The nodes sit in
 * entries_ in the order they were added, while buckets_ holds the index of the newest entry of
 * each chain, and next leads to the older ones. Removing an entry leaves a gap without a node, so
 * the other indexes hold until the entries are compacted or cleared; live_ counts the entries that
 * still have a node. Adding, replacing or removing entries renews stamp_, and unlinking one ends
 * the walk that First began.
 */
#include "engine/values/model/zen_hash.h"

#include <stdexcept>
#include <utility>

#include "engine/foundation/text/same_bytes.h"
#include "engine/values/model/change_stamp.h"
#include "engine/values/model/zen_item.h"

namespace {

constexpr size_t kInitialBuckets = 8;
constexpr size_t kFirstEntries = 4;

}  // namespace

void CheckHashEntryCount(int64_t count) {
  if (count > ZenHash::kMaxEntries) throw std::length_error("list<T> too long");
}

ZenHash::ZenHash() : buckets_(kInitialBuckets, -1), stamp_(NewChangeStamp()) {}

ZenHash::ZenHash(const ZenHash& source) : ZenHash() {
  // With the source's bucket count from the start, filling the copy needs no rebuild on the way.
  Reserve(source.GetBucketCount());
  source.ForEach([this](const GVarNode& node) {
    const ZenItem* item = node.GetItem().get();
    // Each node is made anew with a holder of its own, so SetItem on a node of the copy leaves the
    // source's node as it was.
    Set(new GVarNode(node.GetName(), item ? new ZenItem(*item, false) : nullptr));
  });
}

ZenHash::~ZenHash() = default;

uint32_t ZenHash::HashKey(std::string_view key) noexcept {
  uint32_t h = 0;
  // Bytes count as signed, so those from 0x80 up add a negative number modulo 2^32. For "ab" the
  // result is 97 * 31 + 98 = 3105, which lands in bucket 1 of 8.
  for (char c : key) h = h * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  return h;
}

void ZenHash::Reserve(int64_t n) {
  // Doubling from 8 keeps the count a power of two, which picking a bucket by hash & (count - 1)
  // depends on: Reserve(20) gives 32. The table is never made smaller here.
  int64_t buckets = static_cast<int64_t>(kInitialBuckets);
  while (buckets < n) buckets *= 2;
  if (buckets > kMaxBuckets) throw std::length_error("invalid hash bucket count");
  if (buckets > static_cast<int64_t>(buckets_.size())) Rebuild(static_cast<size_t>(buckets));
}

void ZenHash::Rebuild(size_t bucket_count) {
  buckets_.assign(bucket_count, -1);
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    // Gaps stay out of the chains. Going up by index puts the newest entry at the head of its
    // chain, as Append does.
    if (!entry.node) continue;
    int32_t& head = buckets_[entry.hash & (bucket_count - 1)];
    entry.next = head;
    head = static_cast<int32_t>(i);
  }
}

int32_t ZenHash::FindIndex(std::string_view key, uint32_t hash) const {
  // Chains hold live entries only, because Unlink cuts an entry out before dropping its node; that
  // is why the name is read without a null check.
  for (int32_t i = buckets_[hash & (buckets_.size() - 1)]; i >= 0; i = entries_[i].next) {
    const Entry& entry = entries_[i];
    const GStr& name = entry.node->GetName();
    if (entry.hash == hash && static_cast<size_t>(name.GetLength()) == key.size() &&
        SameBytes(name.c_str(), key.data(), key.size())) {
      return i;
    }
  }
  return -1;
}

void ZenHash::Unlink(int32_t index) {
  Entry& entry = entries_[index];
  // The link is either the bucket head or the next field that holds the index, so the first and
  // later entries of a chain are cut out alike. The index must be of a live entry, or the loop
  // would run off the chain.
  int32_t* link = &buckets_[entry.hash & (buckets_.size() - 1)];
  while (*link != index) link = &entries_[*link].next;
  *link = entry.next;
  entry.node = nullptr;
  entry.next = -1;
  --live_;
  cursor_ = kNoWalk;
}

void ZenHash::CompactIfSparse() {
  const size_t removed = entries_.size() - static_cast<size_t>(live_);
  // Compacts only when there are at least 17 gaps and more gaps than live entries: 17 gaps beside
  // 16 live entries are squeezed out, beside 17 they stay. This changes indexes, so none may be
  // kept across the call.
  if (removed <= 16 || removed <= static_cast<size_t>(live_)) return;
  std::vector<Entry> kept;
  kept.reserve(static_cast<size_t>(live_));
  for (Entry& entry : entries_) {
    if (entry.node) kept.push_back(std::move(entry));
  }
  entries_ = std::move(kept);
  Rebuild(buckets_.size());
}

void ZenHash::Set(refptr<GVarNode> node) {
  stamp_ = NewChangeStamp();
  const std::string_view key = node->GetName().view();
  const uint32_t hash = HashKey(key);
  const int32_t existing = FindIndex(key, hash);
  // A replaced key loses its old place and goes to the end: setting a, b and then a again leaves
  // the order b, a.
  if (existing >= 0) Unlink(existing);
  Append(std::move(node), hash);
  if (existing >= 0) CompactIfSparse();  // only when the walk has ended anyway
}

GVarNode& ZenHash::NodeOf(std::string_view key, const GStr* text) {
  const uint32_t hash = HashKey(key);
  const int32_t existing = FindIndex(key, hash);
  if (existing >= 0) return *entries_[existing].node;
  stamp_ = NewChangeStamp();
  // When given, text must spell the same as key: the hash comes from key, but the node takes its
  // name from text.
  refptr<GVarNode> made = new GVarNode(text ? *text : GStr(key), nullptr);
  GVarNode& node = *made;
  Append(std::move(made), hash);
  return node;  // held by the hash
}

void ZenHash::Append(refptr<GVarNode> node, uint32_t hash) {
  CheckHashEntryCount(int64_t{live_} + 1);
  // Most hashes (rows, a call's arguments) hold a few entries: room for
  // them at once, not three growths.
  if (entries_.capacity() == 0) entries_.reserve(kFirstEntries);
  const auto index = static_cast<int32_t>(entries_.size());
  int32_t& head = buckets_[hash & (buckets_.size() - 1)];
  // The old head becomes the new entry's next before head is overwritten, which puts the entry in
  // front of its chain.
  entries_.push_back(Entry{std::move(node), hash, head});
  head = index;
  ++live_;
  if (static_cast<size_t>(live_) > buckets_.size()) {
    // Small tables grow eightfold to rebuild less often: the 9th live entry takes 8 buckets to 64,
    // the 65th to 512, and from there they double, so the 513th gives 1024.
    const size_t grown = buckets_.size() * (buckets_.size() < 512 ? 8 : 2);
    if (grown > static_cast<size_t>(kMaxBuckets)) throw std::length_error("invalid hash bucket count");
    Rebuild(grown);
  }
}

refptr<GVarNode> ZenHash::Get(std::string_view key) const {
  const int32_t index = FindIndex(key, HashKey(key));
  return index >= 0 ? entries_[index].node : nullptr;
}

const GVarNode* ZenHash::Find(std::string_view key) const {
  const int32_t index = FindIndex(key, HashKey(key));
  return index >= 0 ? entries_[index].node.get() : nullptr;
}

GVarNode* ZenHash::Find(std::string_view key) {
  const int32_t index = FindIndex(key, HashKey(key));
  return index >= 0 ? entries_[index].node.get() : nullptr;
}

void ZenHash::Clear() {
  // The entries move to a local vector first, so that destructors run by dropping the nodes meet a
  // hash in a consistent state.
  std::vector<Entry> dropped;
  dropped.swap(entries_);
  buckets_.assign(buckets_.size(), -1);
  live_ = 0;
  cursor_ = kNoWalk;
  stamp_ = NewChangeStamp();
  // The hash is empty now, whatever a value's destructor reads or stores.
  for (Entry& entry : dropped) entry.node = nullptr;
  dropped.clear();
  // The room goes back unless a destructor stored something meanwhile.
  if (entries_.empty()) entries_.swap(dropped);
}

void ZenHash::ReleaseHolders() {
  // Keeps the nodes and their names in place and gives up only the holders. This needs entries
  // without gaps, since the loop reads each node unchecked; otherwise everything is cleared.
  if (static_cast<size_t>(live_) != entries_.size()) return Clear();
  cursor_ = kNoWalk;
  stamp_ = NewChangeStamp();
  const uint64_t released = stamp_;
  for (size_t index = 0; index < entries_.size(); ++index) {
    // Released outside the entry: a value's destructor may change the hash.
    refptr<ZenItem> holder = entries_[index].node->TakeItem();
    holder = nullptr;
    // A new stamp means that a destructor changed the hash during the release, so the index can no
    // longer be relied on and the rest is cleared.
    if (stamp_ != released) return Clear();
  }
}

GVarNode* ZenHash::KeptNode(size_t index) {
  if (static_cast<size_t>(live_) != entries_.size() || index >= entries_.size()) return nullptr;
  GVarNode* node = entries_[index].node.get();
  // A count of 1 means the hash alone holds the node, so changing it cannot be noticed through a
  // reference kept elsewhere.
  return node->RefCount() == 1 ? node : nullptr;
}

bool ZenHash::Remove(std::string_view key) {
  const int32_t index = FindIndex(key, HashKey(key));
  if (index < 0) return false;
  stamp_ = NewChangeStamp();
  Unlink(index);
  CompactIfSparse();
  return true;
}

bool ZenHash::RemoveValue(const ZenItem& holder) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    if (!entry.node) continue;
    const ZenItem* item = entry.node->GetItem().get();
    // A node without a holder matches a holder without a value. Only the first match in insertion
    // order is removed.
    const bool equal = item ? item->IsEqual(holder) : !holder.GetValue();
    if (equal) {
      stamp_ = NewChangeStamp();
      Unlink(static_cast<int32_t>(i));
      CompactIfSparse();
      return true;
    }
  }
  return false;
}

const GVarNode* ZenHash::Last() const {
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (entry->node) return entry->node.get();
  }
  return nullptr;
}

refptr<GVarNode> ZenHash::First() {
  // Starts the walk just before entry 0. There is one cursor per hash, so calling First again
  // restarts a walk already under way.
  cursor_ = -1;
  return Next();
}

refptr<GVarNode> ZenHash::Next() {
  if (cursor_ == kNoWalk) return nullptr;
  // The size is read afresh on each call, so entries appended during a walk are still reached;
  // after a removal or replacement the walk gives null.
  for (size_t i = static_cast<size_t>(cursor_ + 1); i < entries_.size(); ++i) {
    if (entries_[i].node) {
      cursor_ = static_cast<int>(i);
      return entries_[i].node;
    }
  }
  cursor_ = kNoWalk;
  return nullptr;
}
