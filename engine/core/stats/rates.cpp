/*
 * Keeps a table of decaying rates under a text key, with a count of entries for each context that
 * lets callers cap how many a context may hold. Entries come into being on first use and leave
 * through GC once their rate has faded, and both steps adjust the context's count under the same
 * lock. Listings copy references under that lock and sort them after releasing it.
 */
#include "engine/core/stats/rates.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>
#include <set>
#include <string>

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/text/aligned_fields.h"

namespace {

// Letters of a sort order beyond the fourth are ignored.
constexpr int kSortLetters = 4;

// "context::name/period", put together without a format run: every request
// asks for a few rates.
GStr RateKey(const char* context, const char* name, int32_t period) {
  // A null context or name counts as empty. Context "web", name "hits" and period 10 give
  // "web::hits/10", so the same name with another period is a separate entry.
  std::string key = context ? context : "";
  key += "::";
  key += name ? name : "";
  key += '/';
  AppendNumber(key, period, 0);
  return GStr(std::string_view(key));
}

}  // namespace

refptr<RateEntry> Rates::GetEntry(const char* context, const char* name, int32_t period, double value, bool create) {
  // The largest int as the limit leaves the context practically uncapped.
  return FindOrMake(context, name, period, value, create, std::numeric_limits<int>::max());
}

refptr<RateEntry> Rates::GetEntryWithin(const char* context, const char* name, int32_t period, double value,
                                        int context_limit) {
  return FindOrMake(context, name, period, value, true, context_limit);
}

// Looks up and inserts under one hold of the lock, so two threads asking for the same new key
// share one entry.
refptr<RateEntry> Rates::FindOrMake(const char* context, const char* name, int32_t period, double value, bool create,
                                    int context_limit) {
  const GStr key = RateKey(context, name, period);
  std::lock_guard<GCriticalSection> guard(lock_);
  auto found = entries_.find(key);
  if (found != entries_.end()) {
    // An existing entry takes the value even when `create` is false or its context is full; both
    // matter only for a missing one.
    found->second->Add(value);
    return found->second;
  }
  if (!create) return nullptr;
  int& count = context_counts_[GStr(context)];
  if (count >= context_limit) return nullptr;
  ++count;
  refptr<RateEntry> entry = new RateEntry(key, context, name, period, value);
  entries_.emplace(key, entry);
  return entry;
}

void Rates::GC() {
  TraceScope trace("Rates::GC");
  std::lock_guard<GCriticalSection> guard(lock_);
  // Adding 0 decays the rate to the present before it is judged, since an idle entry still stores
  // its last rate. Each entry removed lowers its context's count, and a count reaching 0 is
  // dropped with it, which makes room under the limit again.
  std::erase_if(entries_, [this](const auto& entry) {
    if (entry.second->Add(0) >= kNegligibleRate) return false;
    const auto counted = context_counts_.find(entry.second->GetContext());
    if (counted != context_counts_.end() && --counted->second == 0) context_counts_.erase(counted);
    return true;
  });
}

int Rates::GetCount() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return static_cast<int>(entries_.size());
}

int Rates::GetContextCount(const char* context) {
  std::lock_guard<GCriticalSection> guard(lock_);
  const auto counted = context_counts_.find(GStr(context));
  return counted == context_counts_.end() ? 0 : counted->second;
}

size_t Rates::GetBucketCount() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return entries_.bucket_count();
}

std::vector<GStr> Rates::GetContexts() {
  // The set lists each context once, in sorted order, however many entries share it.
  std::set<GStr> contexts;
  {
    std::lock_guard<GCriticalSection> guard(lock_);
    for (const auto& entry : entries_) contexts.insert(entry.second->GetContext());
  }
  return {contexts.begin(), contexts.end()};
}

std::vector<refptr<RateEntry>> Rates::GetEntries(const GStr& context, const char* sort) {
  std::vector<refptr<RateEntry>> listed;
  {
    std::lock_guard<GCriticalSection> guard(lock_);
    for (const auto& entry : entries_) {
      if (entry.second->GetContext() == context) listed.push_back(entry.second);
    }
  }
  // A null or empty order means "r", the highest rate first.
  const GStr letters = sort && *sort ? GStr(sort).Left(kSortLetters) : GStr("r");
  // The table has no order of its own, so entries are first put in key order; the stable sort then
  // leaves entries equal under all letters in that order.
  std::sort(listed.begin(), listed.end(),
            [](const refptr<RateEntry>& a, const refptr<RateEntry>& b) { return a->GetKey() < b->GetKey(); });
  std::stable_sort(listed.begin(), listed.end(), [&](const refptr<RateEntry>& a, const refptr<RateEntry>& b) {
    return CompareEntries(*a, *b, letters) < 0;
  });
  return listed;
}

// Goes through the letters until one tells the entries apart; a negative result puts `a` first.
// Periods and rates run from high to low, and an upper-case letter reverses its own criterion
// only.
int Rates::CompareEntries(const RateEntry& a, const RateEntry& b, const char* sort) {
  for (const char* letter = sort; letter && *letter; ++letter) {
    const bool reversed = isupper(static_cast<unsigned char>(*letter));
    int64_t difference;
    switch (tolower(static_cast<unsigned char>(*letter))) {
      case 'n':
        difference = a.GetName().Compare(b.GetName());
        break;
      case 'p':
        // Widened before subtracting, so the difference cannot overflow.
        difference = static_cast<int64_t>(b.GetPeriod()) - a.GetPeriod();
        break;
      case 'r':
        // Scaled to millionths before the fraction is cut off: rates 2.5 and 1.0 give -1500000, so
        // `a` comes first, while rates less than a millionth apart count as equal and leave the
        // choice to the next letter.
        difference = static_cast<int64_t>((b.GetRate() - a.GetRate()) * 1000000);
        break;
      default:
        // An unknown letter is passed over, and the loop moves on to the next.
        continue;
    }
    if (difference != 0) return (difference < 0) != reversed ? -1 : 1;
  }
  return 0;
}
