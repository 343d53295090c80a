// FuncKeyMap: the overloads of each key, found by a name written in any case.
//
// A key hashes as h = h * 31 + c over its bytes, upper-cased by the 1252
// table and taken as signed chars, in 32 bits; its bucket is h masked by the
// bucket count (a power of two, at least the key count) less one. A name is
// hashed and compared through the same table, so callers hand in their text
// as it is, without copying or upper-casing it. The overloads of a key come
// in registration order.
//
// Made once and read only afterwards: any number of threads look up at once.
// Each thread remembers its recent finds by the address of the name they
// were made for: the expression driver names a function from its parsed
// program, the same text on every call, and a remembered find costs one
// compare of that text with the key's lower-case form instead of a hash. A
// name that is not that form (another case, or a buffer that now holds
// another name) is hashed as usual.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/funcs/registry/func_def.h"

class FuncKeyMap {
 public:
  struct Overloads {
    const FuncDef* const* begin = nullptr;
    const FuncDef* const* end = nullptr;
  };

  // `defs` in registration order; they must outlive the map.
  explicit FuncKeyMap(const std::vector<std::unique_ptr<FuncDef>>& defs);

  // The overloads of `name` (none when unknown).
  Overloads Find(const char* name) const;
  size_t GetBucketCount() const { return buckets_.size(); }
  size_t GetKeyCount() const { return keys_.size(); }

 private:
  struct Key {
    const GStr* text;  // the first overload's key
    GStr lower;        // the key in lower case, as a remembered find is checked
    uint32_t hash;
    uint32_t first;  // in overloads_
    uint32_t count;
    int32_t next;  // the next key of the bucket, -1 at the end
  };

  uint32_t Hash(const char* name, size_t& length) const;
  bool SameKey(const char* name, const GStr& key) const;
  int32_t FindKey(const char* name) const;  // -1 when unknown
  Overloads OverloadsOf(int32_t key) const;

  std::array<unsigned char, 256> upper_;
  std::vector<int32_t> buckets_;  // each the first key of the bucket, -1 for none
  std::vector<Key> keys_;
  std::vector<const FuncDef*> overloads_;  // grouped by key
  uint64_t id_;  // never reused, so a remembered find cannot name a later map
};
