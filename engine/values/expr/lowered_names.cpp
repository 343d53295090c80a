/*
 * Lowers words through a direct-mapped table: a word's hash picks its one slot, and a mismatch
 * there overwrites what the slot held.
 */
#include "engine/values/expr/lowered_names.h"

#include <cstring>

#include "engine/foundation/text/cp1252_chars.h"
#include "engine/foundation/text/same_bytes.h"

namespace {

// FNV-1a: names are short, and every byte counts in telling them apart.
size_t SlotOf(std::string_view word) {
  uint32_t hash = 2166136261u;
  for (const char c : word) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash % LoweredNames::kSlots;
}

}  // namespace

const GStr& LoweredNames::Lower(std::string_view word) {
  if (word.size() > kLongestKept) {
    unkept_ = cp1252::Lower(word);
    return unkept_;
  }
  Slot& slot = slots_[SlotOf(word)];
  // The length is compared first, so a slot never filled does not have its unset `word` bytes read
  // for a non-empty word.
  if (slot.length != word.size() || !SameBytes(slot.word, word.data(), word.size()) || slot.lower.IsEmpty()) {
    slot.lower = cp1252::Lower(word);
    // Fits a byte, as longer words than 32 returned above.
    slot.length = static_cast<uint8_t>(word.size());
    std::memcpy(slot.word, word.data(), word.size());
  }
  return slot.lower;
}
