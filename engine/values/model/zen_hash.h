// ZenHash: the entries of a hash value, a map from key to GVarNode.
//
// Keys compare exactly (byte by byte, case counts). The bucket count shows
// in the text form of a hash ("{hash(3/8)}"), so it follows a fixed policy:
// 8 for a new hash; when an insertion makes the entries outnumber the
// buckets, the count is multiplied by 8 below 512 and by 2 from 512 on. A key
// hashes as h = h * 31 + c over its bytes taken as signed chars, in 32 bits;
// its bucket is h & (buckets - 1). More than 2^28 buckets are refused with
// std::length_error "invalid hash bucket count", more than 2^28 - 2 entries
// with "list<T> too long".
//
// Entries are walked in insertion order (a replaced key moves to the end);
// the order never changes while the hash is unchanged. ForEach is the walk
// for the engine's own use: it keeps its position to itself, so any number of
// threads may walk an unchanged hash at once. First and Next are the public
// cursor of the language's loops: one per hash, reset by removing or
// replacing entries.
//
// Every insertion, replacement and removal gives the hash a new change stamp
// (change_stamp.h): whoever kept a node it found may use it again while the
// stamp is the one it saw.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/recycled_blocks.h"
#include "common/refptr.h"
#include "engine/values/model/gvar_node.h"

class ZenItem;

class ZenHash {
 public:
  // Rows and arguments make and free hashes by the thousand per request:
  // their blocks are recycled per thread (common/recycled_blocks.h).
  static void* operator new(size_t bytes);
  static void operator delete(void* block, size_t bytes) noexcept;

  static constexpr int64_t kMaxBuckets = int64_t{1} << 28;
  static constexpr int64_t kMaxEntries = kMaxBuckets - 2;

  ZenHash();
  // Sized to the source's bucket count; one new node per entry, with the key
  // and a new holder of the same name sharing the entry's value.
  ZenHash(const ZenHash& source);
  ZenHash& operator=(const ZenHash&) = delete;
  ~ZenHash();

  int GetCount() const { return live_; }
  uint64_t GetChangeStamp() const { return stamp_; }
  int GetBucketCount() const { return static_cast<int>(buckets_.size()); }

  // Makes room for n entries: the buckets become the smallest power of two
  // from 8 up that holds them (never fewer than now).
  void Reserve(int64_t n);

  // Stores the node under its name, replacing an entry of the same key.
  void Set(refptr<GVarNode> node);
  // The node of the key, added without holder when missing (named `text`
  // when given, which must hold the key, else a copy of the key).
  GVarNode& NodeOf(std::string_view key, const GStr* text);
  // The node of the key (a new reference), null when absent.
  refptr<GVarNode> Get(std::string_view key) const;
  // The node of the key without a new reference, for walks that only read.
  const GVarNode* Find(std::string_view key) const;
  // The same, for the owner of the hash that changes the node.
  GVarNode* Find(std::string_view key);
  // False when the key is absent.
  bool Remove(std::string_view key);
  // Removes every entry and keeps the room they took, for a hash filled
  // again soon; a new change stamp. The nodes are let go of once the hash
  // is empty, so a value's destructor that reads the hash finds it so.
  void Clear();
  // Lets go of every entry's holder and keeps the entries (keys, order and
  // room), for a hash filled again soon under the same keys; a new change
  // stamp. A hash with removed entries, or one that a value's destructor
  // changes meanwhile, is cleared instead.
  void ReleaseHolders();
  // The node of the entry at `index` in walking order, for a hash filled
  // again under the keys it kept: null when entries were removed, the index
  // is past the end, or someone besides the hash holds the node.
  GVarNode* KeptNode(size_t index);
  // Removes the first entry in walking order whose value equals `holder`'s.
  bool RemoveValue(const ZenItem& holder);

  // The public cursor: First starts a walk, Next goes on; null at the end,
  // and from Next when no walk was started.
  refptr<GVarNode> First();
  refptr<GVarNode> Next();
  // Whether a walk of the public cursor is under way (started, not ended,
  // not reset).
  bool IsWalking() const { return cursor_ != kNoWalk; }
  // The last entry in walking order; null when there is none.
  const GVarNode* Last() const;

  // Calls visit(const GVarNode&) for every entry in walking order.
  template <class Visitor>
  void ForEach(Visitor&& visit) const {
    for (const Entry& entry : entries_) {
      if (entry.node) visit(*entry.node);
    }
  }

 private:
  struct Entry {
    refptr<GVarNode> node;  // null once removed
    uint32_t hash = 0;
    int32_t next = -1;  // the next entry of the same bucket
  };

  static uint32_t HashKey(std::string_view key) noexcept;
  int32_t FindIndex(std::string_view key, uint32_t hash) const;
  void Unlink(int32_t index);
  // Adds the node of a key that is not in the hash yet.
  void Append(refptr<GVarNode> node, uint32_t hash);
  void Rebuild(size_t bucket_count);
  void CompactIfSparse();

  std::vector<Entry> entries_;
  std::vector<int32_t> buckets_;  // the first entry of each bucket, -1 when empty
  int live_ = 0;
  // Index in entries_ of the entry First/Next returned last; kNoWalk when no
  // walk is under way.
  static constexpr int kNoWalk = -2;
  int cursor_ = kNoWalk;
  uint64_t stamp_;
};

inline void* ZenHash::operator new(size_t bytes) { return RecycledBlocks<sizeof(ZenHash)>::Take(bytes); }
inline void ZenHash::operator delete(void* block, size_t bytes) noexcept {
  RecycledBlocks<sizeof(ZenHash)>::Give(block, bytes);
}

// Refuses a hash of more than ZenHash::kMaxEntries entries.
void CheckHashEntryCount(int64_t count);
