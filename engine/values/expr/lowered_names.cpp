#include "engine/values/expr/lowered_names.h"

#include <cstring>

#include "engine/foundation/text/cp1252_chars.h"

namespace {

// FNV-1a: names are short, and every byte counts in telling them apart.
size_t SlotOf(std::string_view word) {
  uint32_t hash = 2166136261u;
  for (const char c : word) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash % LoweredNames::kSlots;
}

// Whether `kept` starts with `word`; names are short, a loop beats a call.
bool SameBytes(const char* kept, std::string_view word) {
  for (size_t i = 0; i < word.size(); ++i) {
    if (kept[i] != word[i]) return false;
  }
  return true;
}

}  // namespace

const GStr& LoweredNames::Lower(std::string_view word) {
  if (word.size() > kLongestKept) {
    unkept_ = cp1252::Lower(word);
    return unkept_;
  }
  Slot& slot = slots_[SlotOf(word)];
  if (slot.length != word.size() || !SameBytes(slot.word, word) || slot.lower.IsEmpty()) {
    slot.lower = cp1252::Lower(word);
    slot.length = static_cast<uint8_t>(word.size());
    std::memcpy(slot.word, word.data(), word.size());
  }
  return slot.lower;
}
