/*
 * Finds programs by text in a hash table and links them in order of use. A lookup probes the table
 * and moves its hit to the newest end; an insertion makes room first, then drops from the oldest
 * end while a bound is passed. A program can be in the table, the list and one pointer slot at
 * once, and leaves all three before the cache gives up its reference.
 */
#include "engine/values/expr/parse_cache.h"

#include <cstring>

namespace {

constexpr size_t kFirstTableSize = 64;

uint64_t Read8(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

uint64_t Read4(const char* at) {
  uint32_t word;
  std::memcpy(&word, at, 4);
  return word;
}

// The 128-bit product folded to 64 bits: every input bit reaches every
// output bit.
uint64_t Mix(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// A quick hash of a text: one product per 16 bytes, texts of up to 16
// bytes in one step from overlapping reads.
uint64_t HashText(std::string_view text) {
  constexpr uint64_t kOdd1 = 0xa0761d6478bd642full;
  constexpr uint64_t kOdd2 = 0xe7037ed1a0b428dbull;
  const char* at = text.data();
  size_t left = text.size();
  uint64_t state = kOdd2 ^ left;
  uint64_t a = 0;
  uint64_t b = 0;
  if (left >= 4 && left <= 16) {
    // With 10 bytes the step is 4: `a` reads bytes 0-3 and 4-7, `b` 6-9 and 2-5. With 16 it is 8,
    // and the four reads cover the text without overlap.
    const size_t step = (left >> 3) << 2;  // 0 below 8 bytes, else 4
    a = (Read4(at) << 32) | Read4(at + step);
    b = (Read4(at + left - 4) << 32) | Read4(at + left - 4 - step);
  } else if (left > 0 && left < 4) {
    a = (static_cast<uint64_t>(static_cast<unsigned char>(at[0])) << 16) |
        (static_cast<uint64_t>(static_cast<unsigned char>(at[left >> 1])) << 8) |
        static_cast<unsigned char>(at[left - 1]);
  } else if (left > 16) {
    for (; left > 16; left -= 16, at += 16) state = Mix(Read8(at) ^ kOdd1, Read8(at + 8) ^ state);
    // Reaches back into bytes already mixed when fewer than 16 are left: of 20 bytes, one round
    // leaves 4, and these reads take bytes 4-11 and 12-19.
    a = Read8(at + left - 16);
    b = Read8(at + left - 8);
  }
  return Mix(kOdd1 ^ text.size(), Mix(a ^ kOdd1, b ^ state));
}

}  // namespace

size_t ParseCache::SlotOf(std::string_view text, uint64_t hash) const {
  const size_t mask = table_.size() - 1;
  // Ends only because the table always has a null slot; an empty table must not get here, so
  // callers check `count_` or grow first.
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Held* held = table_[slot];
    if (!held || (held->hash == hash && std::string_view(held->program.GetText()) == text)) return slot;
  }
}

ProgramRef ParseCache::Find(std::string_view text) {
  if (count_ == 0) return ProgramRef();
  Held* held = table_[SlotOf(text, HashText(text))];
  if (!held) return ProgramRef();
  // Counted here because the private constructor takes over a reference without adding one.
  ++Touch(held)->references;
  return ProgramRef(held);
}

bool ParseCache::FindCStringByHash(const char* text, ProgramRef& program) {
  const std::string_view view(text);
  if (view.size() > kLongestText || count_ == 0) return false;
  Held* const held = table_[SlotOf(view, HashText(view))];
  if (!held) return false;
  Touch(held);
  // One slot per program, so that dropping it clears the only one.
  if (held->pointer_slot >= 0 && found_by_[held->pointer_slot].held == held) found_by_[held->pointer_slot] = FoundBy{};
  const size_t slot = PointerSlot(text);
  found_by_[slot] = FoundBy{text, held};
  held->pointer_slot = static_cast<int>(slot);
  program.Hold(held);
  return true;
}

void ParseCache::Insert(const ProgramRef& program) {
  const std::string& text = program->GetText();
  if (text.size() > kLongestText) return;
  // Grown before the slot is looked up, since growing moves the entries: 64 slots take 32
  // programs, and the next one doubles them.
  if ((count_ + 1) * 2 > table_.size()) Grow();
  const uint64_t hash = HashText(text);
  const size_t slot = SlotOf(text, hash);
  if (table_[slot]) return;
  Held* held = program.held_;
  ++held->references;
  held->hash = hash;
  // Stored so that dropping the program subtracts exactly what was added. A lone program above
  // kMostBytes stays.
  held->bytes = program->GetFootprint();
  table_[slot] = held;
  LinkNewest(held);
  ++count_;
  bytes_ += held->bytes;
  while (count_ > kMostPrograms || (bytes_ > kMostBytes && count_ > 1)) DropOldest();
}

void ParseCache::Clear() {
  while (oldest_) DropOldest();
  found_by_.fill(FoundBy{});
}

void ParseCache::Grow() {
  std::vector<Held*> old = std::move(table_);
  table_.assign(old.empty() ? kFirstTableSize : old.size() * 2, nullptr);
  const size_t mask = table_.size() - 1;
  for (Held* held : old) {
    if (!held) continue;
    // The texts are known to differ, so the stored hash is enough and no text is compared.
    size_t slot = held->hash & mask;
    while (table_[slot]) slot = (slot + 1) & mask;
    table_[slot] = held;
  }
}

void ParseCache::DropOldest() {
  Held* const oldest = oldest_;
  const size_t mask = table_.size() - 1;
  size_t hole = SlotOf(oldest->program.GetText(), oldest->hash);
  // Later members of the run move back into the hole unless their own
  // slot lies cyclically after the hole, up to where they are.
  for (size_t next = (hole + 1) & mask; table_[next]; next = (next + 1) & mask) {
    const size_t home = table_[next]->hash & mask;
    // With hole 3 and next 5, home 4 stays but home 2 moves. Wrapped around 64 slots, with hole 62
    // and next 1, home 63 stays and home 60 moves.
    const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (stays) continue;
    table_[hole] = table_[next];
    hole = next;
  }
  table_[hole] = nullptr;
  // A pointer slot left behind would let FindCString read a freed program.
  if (oldest->pointer_slot >= 0 && found_by_[oldest->pointer_slot].held == oldest) {
    found_by_[oldest->pointer_slot] = FoundBy{};
  }
  Unlink(oldest);
  --count_;
  bytes_ -= oldest->bytes;
  // Comes last, as it may delete `oldest`; a replay holding its own reference keeps the program
  // alive.
  ProgramRef released(oldest);  // the cache's reference goes
}
