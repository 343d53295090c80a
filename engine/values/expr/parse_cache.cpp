#include "engine/values/expr/parse_cache.h"

#include <atomic>

namespace {

std::atomic<bool> cache_enabled{true};

}  // namespace

ParseCache* ParseCache::ForThisThread() {
  if (!cache_enabled.load(std::memory_order_relaxed)) return nullptr;
  thread_local ParseCache cache;
  return &cache;
}

void ParseCache::SetEnabled(bool enabled) { cache_enabled.store(enabled); }

bool ParseCache::IsEnabled() { return cache_enabled.load(); }

ProgramRef ParseCache::Find(std::string_view text) {
  const auto found = index_.find(text);
  if (found == index_.end()) return ProgramRef();
  recent_.splice(recent_.begin(), recent_, found->second);
  return found->second->program;
}

void ParseCache::Insert(const ProgramRef& program) {
  const std::string& text = program->GetText();
  if (text.size() > kLongestText || index_.count(text) > 0) return;
  const size_t bytes = program->GetFootprint();
  recent_.push_front(Entry{program, bytes});
  index_.emplace(std::string_view(text), recent_.begin());
  bytes_ += bytes;
  while (index_.size() > kMostPrograms || (bytes_ > kMostBytes && index_.size() > 1)) DropOldest();
}

void ParseCache::Clear() {
  index_.clear();
  recent_.clear();
  bytes_ = 0;
}

void ParseCache::DropOldest() {
  const Entry& oldest = recent_.back();
  index_.erase(std::string_view(oldest.program->GetText()));
  bytes_ -= oldest.bytes;
  recent_.pop_back();
}
