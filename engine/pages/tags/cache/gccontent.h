// GCContent: the kept outputs of one zcache name, a cached object named
// "zcache::<name>" with one ContentNode per key.
//
// The object takes part in the object cache as any other: dirtying it (or
// an object it uses, its deps) empties it at its next use; the collection
// drops entries whose limits passed; its page lists the entries.
//
// Entries per name are bounded (10 000 by default): a key beyond the bound
// first drops the least recently used entries that no request holds, so
// that a key taken from input cannot grow the cache without end.
//
// Threads: the object lock guards the map only and is never held while a
// body runs; the collection and the page only try an entry's mutex for 1 ms.
#pragma once

#include <cstddef>
#include <unordered_map>

#include "common/refptr.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/pages/tags/cache/content_node.h"

class GCContent : public CachedObject {
 public:
  static constexpr size_t kDefaultEntryLimit = 10000;

  explicit GCContent(const char* name);

  // The object "zcache::<name>" of the application's cache, made when new
  // and brought up to date; W001 "cnode!=NULL" when the cache holds another
  // kind of object there.
  static refptr<GCContent> Find(const GStr& name);
  static GCacheObj* Create(const char* name, const char* file);

  // The entry of `key`, made empty when there is none.
  refptr<ContentNode> GetNode(const GStr& key);
  size_t GetEntryCount();

  // Empties the map, then the base flush.
  void Flush() override;
  // Expired: flushed; else removes the entries without output or past
  // their limits, skipping those it cannot lock at once.
  void GC() override;
  // The base page, then the entries.
  GStr Display(GHttpRequest& request) override;

  // Tests bound the entries lower.
  void SetEntryLimit(size_t limit);

 private:
  // Drops unheld entries, least recently used first, until a new one fits;
  // the caller holds the object lock.
  void MakeRoom();

  std::unordered_map<GStr, refptr<ContentNode>> entries_;
  size_t entry_limit_ = kDefaultEntryLimit;
};
