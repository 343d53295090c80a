/*
 * Keeps a per-thread stack of pointers to the names being measured; nothing is copied.
 */
#include "engine/core/thread/profile_entries.h"

#include <vector>

namespace {

std::vector<const GStr*>& Entries() {
  thread_local std::vector<const GStr*> entries;
  return entries;
}

}  // namespace

void BeginProfileEntry(const GStr& name) { Entries().push_back(&name); }

void EndProfileEntry(const GStr& name) {
  std::vector<const GStr*>& entries = Entries();
  for (size_t open = entries.size(); open > 0; --open) {
    // Compares addresses, not text: pass the same GStr object that began the entry. Without a
    // match the stack stays as it is.
    if (entries[open - 1] == &name) {
      entries.resize(open - 1);
      return;
    }
  }
}

const GStr* CurrentProfileEntry() { return Entries().empty() ? nullptr : Entries().back(); }

void ForgetProfileEntries() { Entries().clear(); }
