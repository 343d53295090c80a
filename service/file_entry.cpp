#include "service/file_entry.h"

#include <algorithm>

namespace {

bool ModifiedLater(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

}  // namespace

GFileEntry* GFileList::Find(const GStr& name) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const GFileEntry& e) { return e.name == name; });
  return it == entries_.end() ? nullptr : &*it;
}

GFileEntry& GFileList::Insert(GFileEntry entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const GFileEntry& e) {
    return ModifiedLater(e.status, entry.status);
  });
  return *entries_.insert(it, std::move(entry));
}

int GFileList::CountActive() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [](const GFileEntry& e) { return e.active; }));
}
