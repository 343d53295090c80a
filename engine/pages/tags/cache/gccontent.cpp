/*
 * Finds or makes the object that holds one name's kept outputs, hands out its entries by key and
 * removes them again. A request goes through Find to the object and through GetNode to an entry,
 * whose mutex it then takes itself. The reference it holds keeps the entry alive even after Flush
 * or GC has taken it out of the map. Once the object is built, the map is touched only under the
 * object lock.
 */
#include "engine/pages/tags/cache/gccontent.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <vector>

#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/cache/cache_environment.h"

namespace {

// How long the collection and the page try an entry that may be busy.
constexpr uint32_t kTryLockMs = 1;
constexpr size_t kInitialBuckets = 8;

// A four-digit year gives 16 characters, well within the buffer; localtime_r fills the local
// struct, so threads do not share a result.
GStr LocalMinute(int64_t seconds) {
  const time_t time = static_cast<time_t>(seconds);
  struct tm local {};
  localtime_r(&time, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return GStr(text);
}

}  // namespace

GCContent::GCContent(const char* name) : CachedObject(name, nullptr) { entries_.reserve(kInitialBuckets); }

GCacheObj* GCContent::Create(const char* name, const char* /*file*/) { return new GCContent(name); }

refptr<GCContent> GCContent::Find(const GStr& name) {
  GCache* cache = CacheEnv().ApplicationCache();
  G_ASSERT(cache != nullptr, "c_content");
  const GStr key = GStr::Format("zcache::%s", name.c_str());
  const refptr<GCacheObj> object = cache->GetObj(key.c_str(), &GCContent::Create, nullptr);
  auto* cnode = dynamic_cast<GCContent*>(object.get());
  // The cast gives null for an object of another class and for no object at all, so both end here.
  if (!cnode) ThrowAssertion("cnode!=NULL", "c_content", __LINE__);
  return refptr<GCContent>(cnode);
}

refptr<ContentNode> GCContent::GetNode(const GStr& key) {
  // Lookup and insertion share one lock, so two requests with the same new key get the same entry.
  std::lock_guard<GCriticalSection> guard(GetLock());
  const auto found = entries_.find(key);
  if (found != entries_.end()) return found->second;
  MakeRoom();
  refptr<ContentNode> made = new ContentNode(key);
  // The map and the local reference now make a count of 2, so MakeRoom in another thread cannot
  // drop the entry before the caller has it.
  entries_.emplace(key, made);
  return made;
}

void GCContent::MakeRoom() {
  // With 5 entries and a limit lowered to 3, three are dropped, and the new one makes 3 again.
  // Each removal scans the whole map.
  while (entries_.size() >= entry_limit_) {
    auto oldest = entries_.end();
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
      // The map's reference is the only one: no request holds the entry,
      // and none can take it while the object lock is held.
      if (entry->second->RefCount() != 1) continue;
      // An entry that never stored output has a last use of 0 and so goes first.
      if (oldest == entries_.end() || entry->second->GetLastUsed() < oldest->second->GetLastUsed()) oldest = entry;
    }
    // The new entry is then added beyond the limit rather than refused.
    if (oldest == entries_.end()) return;  // every entry is in use
    entries_.erase(oldest);
  }
}

size_t GCContent::GetEntryCount() {
  std::lock_guard<GCriticalSection> guard(GetLock());
  return entries_.size();
}

void GCContent::SetEntryLimit(size_t limit) {
  std::lock_guard<GCriticalSection> guard(GetLock());
  entry_limit_ = limit;
}

void GCContent::Flush() {
  TraceLine("GCContent::Flush");
  std::lock_guard<GCriticalSection> guard(GetLock());
  entries_.clear();
  // Clearing alone need not give back the buckets of a map that had grown.
  entries_.rehash(kInitialBuckets);
  CachedObject::Flush();
}

void GCContent::GC() {
  // Flush takes the object lock itself, so it is called before the guard below.
  if (IsExpired()) {
    Flush();
    return;
  }
  std::lock_guard<GCriticalSection> guard(GetLock());
  const int64_t now = CacheEnv().Now();
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    ContentNode& node = *entry->second;
    if (node.HasOutput() && node.WithinLimits(now)) {
      ++entry;
      continue;
    }
    GMutex::GLock lock(node.GetMutex().Handle(), kTryLockMs);
    // Tested again under the mutex, since a request may have stored fresh output after the first
    // test.
    const bool drop = lock && (!node.HasOutput() || !node.WithinLimits(now));
    // Released before the erase, which may destroy the node together with its mutex.
    lock.Unlock();
    entry = drop ? entries_.erase(entry) : std::next(entry);
  }
}

GStr GCContent::Display(GHttpRequest& request) {
  GStr page = CachedObject::Display(request);
  std::lock_guard<GCriticalSection> guard(GetLock());
  page += "\nGCContent data:\n";
  page.AppendFormat("  Hash has %d entries in %d buckets.\n", static_cast<int>(entries_.size()),
                    static_cast<int>(entries_.bucket_count()));
  // Keys may come from input: shown escaped, padded to the longest.
  std::vector<std::pair<GStr, ContentNode*>> shown;
  int width = 0;
  for (const auto& entry : entries_) {
    // Plain pointers are enough, because the object lock is held until the page is complete and
    // keeps the entries in the map.
    shown.emplace_back(EscapedHtml(entry.first), entry.second.get());
    width = std::max(width, shown.back().first.GetLength());
  }
  const int64_t now = CacheEnv().Now();
  for (const auto& [key, entry] : shown) {
    ContentNode& node = *entry;
    GMutex::GLock lock(node.GetMutex().Handle(), kTryLockMs);
    // A busy entry is left out of the list, though the count above includes it.
    if (!lock) continue;
    const refptr<GDataBuffer>& output = node.GetOutput();
    const ContentNode::Variables* variables = node.GetVariables();
    page.AppendFormat("    %-*s = %6s bytes output + %d vars from %s (%s ago)\n", width, key.c_str(),
                      FormatSize(output ? output->GetLength() : 0).c_str(),
                      variables ? static_cast<int>(variables->size()) : 0, LocalMinute(node.GetGenerated()).c_str(),
                      FormatDuration(now - node.GetGenerated()).c_str());
  }
  page += "--END--\n";
  return page;
}
