#include "service/queue/file_entry.h"

#include <algorithm>
#include <utility>

bool IsSameVersion(const struct stat& recorded, const struct stat& now) {
  return now.st_dev == recorded.st_dev && now.st_ino == recorded.st_ino && now.st_size == recorded.st_size &&
         now.st_mtim.tv_sec == recorded.st_mtim.tv_sec && now.st_mtim.tv_nsec == recorded.st_mtim.tv_nsec;
}

bool IsUntouched(const struct stat& recorded, const struct stat& now) {
  return IsSameVersion(recorded, now) && now.st_ctim.tv_sec == recorded.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec == recorded.st_ctim.tv_nsec;
}

void GFileEntry::SetActive(bool active) {
  if (active == active_) return;
  if (list_ != nullptr) list_->Unindex(*this);
  active_ = active;
  if (list_ != nullptr) list_->Index(*this);
}

void GFileEntry::SetNextTry(time_t when) {
  if (when == next_try_) return;
  if (list_ != nullptr) list_->Unindex(*this);
  next_try_ = when;
  if (list_ != nullptr) list_->Index(*this);
}

void GFileEntry::SetRemoved(bool removed) {
  removed_ = removed;
  if (removed && list_ != nullptr) list_->MarkRemoved(*this);
}

GFileEntry* GFileList::Find(const GStr& name) {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &it->second;
}

GFileEntry& GFileList::Insert(GFileEntry entry) {
  GStr name = entry.name;
  GFileEntry& stored = by_name_.emplace(std::move(name), std::move(entry)).first->second;
  List(stored);
  return stored;
}

std::pair<GFileEntry*, bool> GFileList::FindOrAdd(GStr name) {
  GStr key = name;
  auto [it, added] = by_name_.try_emplace(std::move(key), std::move(name));
  if (added) added_.push_back(&it->second);
  return {&it->second, added};
}

void GFileList::Reserve(size_t names) {
  if (names > by_name_.size()) by_name_.reserve(names);
}

void GFileList::ListAdded() {
  // Sorted by small keys: comparisons then do not visit the entries.
  struct Key {
    time_t seconds;
    long nanoseconds;
    size_t index;
    bool operator<(const Key& other) const {
      return seconds != other.seconds ? seconds < other.seconds
             : nanoseconds != other.nanoseconds ? nanoseconds < other.nanoseconds
                                                : index < other.index;  // one time keeps the order added
    }
  };
  std::vector<Key> by_time;
  by_time.reserve(added_.size());
  for (size_t i = 0; i < added_.size(); ++i) {
    by_time.push_back({added_[i]->status.st_mtim.tv_sec, added_[i]->status.st_mtim.tv_nsec, i});
  }
  std::sort(by_time.begin(), by_time.end());
  for (const Key& key : by_time) List(*added_[key.index]);
  added_.clear();
  added_.shrink_to_fit();  // a start's listing of every file is not kept for the next few
}

void GFileList::List(GFileEntry& entry) {
  entry.list_ = this;
  entry.place_ = GFileListPlace{entry.status.st_mtim.tv_sec, entry.status.st_mtim.tv_nsec, ++listed_};
  // New files mostly are the newest: the hint makes their insertion cheap.
  order_.emplace_hint(order_.end(), entry.place_, &entry);
  Index(entry);
  if (entry.removed_) MarkRemoved(entry);
}

GFileEntry* GFileList::FirstDue(time_t now) {
  if (now < horizon_) {
    // The clock went back: what is due only later waits again.
    for (auto it = due_.begin(); it != due_.end();) {
      GFileEntry* entry = it->second;
      if (entry->next_try_ <= now) {
        ++it;
        continue;
      }
      entry->in_due_set_ = false;
      it = due_.erase(it);
    }
  } else {
    // Entries of one next try come in list order: mostly after the last one.
    for (auto it = by_next_try_.upper_bound(horizon_); it != by_next_try_.end() && it->next_try <= now; ++it) {
      due_.emplace_hint(due_.end(), it->place, it->entry);
      it->entry->in_due_set_ = true;
    }
  }
  horizon_ = now;
  return due_.empty() ? nullptr : due_.begin()->second;
}

time_t GFileList::NextDue() const {
  auto it = by_next_try_.upper_bound(time_t{0});
  return it == by_next_try_.end() ? 0 : it->next_try;
}

void GFileList::DropRemoved() {
  for (GFileEntry* entry : removed_) {
    entry->in_removed_set_ = false;
    if (!entry->removed_) continue;  // listed again meanwhile
    Unindex(*entry);
    order_.erase(entry->place_);
    by_name_.erase(by_name_.find(entry->name));
  }
  removed_.clear();
}

void GFileList::Unindex(GFileEntry& entry) {
  if (entry.active_) by_next_try_.erase(NextTryKey{entry.next_try_, entry.place_, &entry});
  if (entry.in_due_set_) {
    due_.erase(entry.place_);
    entry.in_due_set_ = false;
  }
}

void GFileList::Index(GFileEntry& entry) {
  if (!entry.active_) return;
  // Entries listed together mostly come last in this order too.
  by_next_try_.emplace_hint(by_next_try_.end(), NextTryKey{entry.next_try_, entry.place_, &entry});
  if (entry.next_try_ <= horizon_) {
    due_.emplace(entry.place_, &entry);
    entry.in_due_set_ = true;
  }
}

void GFileList::MarkRemoved(GFileEntry& entry) {
  if (entry.in_removed_set_) return;
  removed_.push_back(&entry);
  entry.in_removed_set_ = true;
}
