// Rates: the engine's table of average rates (RateEntry) under the keys
// "<context>::<name>/<period>": exception and abuse counts per error code,
// login and client, the load of the application, the password check, and the
// rates scripts keep.
//
// Every operation runs under the table's lock. An entry handed out may be
// read by its holder without it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/refptr.h"
#include "engine/core/stats/rate_entry.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/text/gstr.h"

class Rates {
 public:
  // Rates below this have decayed to nothing; collection removes them.
  static constexpr double kNegligibleRate = 0.000001;

  Rates() = default;
  Rates(const Rates&) = delete;
  Rates& operator=(const Rates&) = delete;

  // The entry of context, name and period, after adding `value` to it. An
  // absent one is made with `value` as its first rate when `create` is set,
  // else the answer is null. To read a rate, add 0.
  refptr<RateEntry> GetEntry(const char* context, const char* name, int32_t period, double value, bool create);
  // The same, but an absent entry is made only while `context` holds fewer
  // than `context_limit` entries: names that callers take from clients
  // cannot grow the table without bound.
  refptr<RateEntry> GetEntryWithin(const char* context, const char* name, int32_t period, double value,
                                   int context_limit);

  // Ages every entry to now and removes those below kNegligibleRate (run by
  // the background thread's collection).
  void GC();

  int GetCount();
  // The entries of one context.
  int GetContextCount(const char* context);
  size_t GetBucketCount();
  // The distinct contexts of the entries, in byte order.
  std::vector<GStr> GetContexts();
  // The entries of `context` in the order of the sort letters: their first
  // four, "r" when empty (see CompareEntries); entries equal under them in
  // the order of their keys.
  std::vector<refptr<RateEntry>> GetEntries(const GStr& context, const char* sort);

  // Below 0 when `a` is listed before `b` under the sort letters, taken in
  // order until one finds a difference: 'n' names in byte order, 'p' the
  // largest period first, 'r' the largest rate first (rates closer than
  // 0.000001 count as equal); the upper-case letter reverses its column;
  // other letters are skipped.
  static int CompareEntries(const RateEntry& a, const RateEntry& b, const char* sort);

 private:
  refptr<RateEntry> FindOrMake(const char* context, const char* name, int32_t period, double value, bool create,
                               int context_limit);

  GCriticalSection lock_;
  std::unordered_map<GStr, refptr<RateEntry>> entries_;
  std::unordered_map<GStr, int> context_counts_;  // entries per context, none at 0
};
