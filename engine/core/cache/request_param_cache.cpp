/*
 * Answers repeated reads by a linear, case-sensitive search of entries that all belong to one
 * catalogue stamp.
 */
#include "engine/core/cache/request_param_cache.h"

#include <cstring>
#include <utility>

void RequestParamCache::UseCatalogue(refptr<GCParam> params) {
  params_ = std::move(params);
  entries_.clear();
}

refptr<ZenItem> RequestParamCache::Get(const char* name) {
  if (params_->Stamp() != stamp_) {
    entries_.clear();
  } else {
    for (const Entry& entry : entries_) {
      if (std::strcmp(entry.name.c_str(), name) == 0) return entry.value;
    }
  }
  refptr<ZenItem> value = params_->GetValue(name);
  // The read may have reloaded the values: what was kept before is older.
  const uint64_t stamp = params_->Stamp();
  // With stamp_ 4 and a reload moving it to 6, entries kept under 4 go before this value joins.
  if (stamp != stamp_) {
    entries_.clear();
    stamp_ = stamp;
  }
  // A value read under an odd stamp is returned but not kept.
  if (!GCParam::IsStale(stamp)) entries_.push_back({GStr(name), value});
  return value;
}
