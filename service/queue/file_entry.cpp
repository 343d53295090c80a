#include "service/queue/file_entry.h"

#include <algorithm>

namespace {

bool ModifiedLater(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

}  // namespace

bool IsSameVersion(const struct stat& recorded, const struct stat& now) {
  return now.st_dev == recorded.st_dev && now.st_ino == recorded.st_ino && now.st_size == recorded.st_size &&
         now.st_mtim.tv_sec == recorded.st_mtim.tv_sec && now.st_mtim.tv_nsec == recorded.st_mtim.tv_nsec;
}

GFileEntry* GFileList::Find(const GStr& name) {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &*it->second;
}

GFileList::iterator GFileList::erase(iterator it) {
  by_name_.erase(it->name);
  return entries_.erase(it);
}

GFileEntry& GFileList::Insert(GFileEntry entry) {
  auto position = entries_.end();
  while (position != entries_.begin() && ModifiedLater(std::prev(position)->status, entry.status)) {
    --position;
  }
  auto it = entries_.insert(position, std::move(entry));
  by_name_.emplace(it->name, it);
  return *it;
}

int GFileList::CountActive() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [](const GFileEntry& e) { return e.active; }));
}
