// ParseCache: the compiled forms (ExprProgram) of the expression texts a
// thread parsed last, so that parsing a text again replays it instead.
//
// Each thread has its own cache, used without locks. It is bounded: at most
// kMostPrograms texts and kMostBytes of programs, the least recently used
// going first; a text longer than kLongestText is never kept.
//
// The switch turns caching off for every thread (on at start): parses then
// run the parser each time. Tests and the zeneval command use it to compare
// both ways.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/values/expr/expr_program.h"

// A counted reference to a program. The cache holds one, and so does a
// parse replaying the program, so that a nested parse that drops it from
// the cache does not free it under the replay. Programs never leave their
// thread, so the count is a plain one.
class ProgramRef {
 public:
  ProgramRef() = default;
  // A new program of `text`, held by this reference alone.
  static ProgramRef New(std::string text) { return ProgramRef(new Held(std::move(text))); }

  ProgramRef(const ProgramRef& other) : held_(other.held_) {
    if (held_) ++held_->references;
  }
  ProgramRef(ProgramRef&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  ProgramRef& operator=(ProgramRef other) noexcept {
    std::swap(held_, other.held_);
    return *this;
  }
  ~ProgramRef() {
    if (held_ && --held_->references == 0) delete held_;
  }

  ExprProgram* get() const { return held_ ? &held_->program : nullptr; }
  ExprProgram& operator*() const { return held_->program; }
  ExprProgram* operator->() const { return &held_->program; }
  explicit operator bool() const { return held_ != nullptr; }

 private:
  friend class ParseCache;
  struct Held {
    explicit Held(std::string text) : program(std::move(text)) {}
    ExprProgram program;
    int references = 1;
    // Kept by the cache: the text's hash, the program's size, and its
    // neighbours in the order of use.
    uint64_t hash = 0;
    size_t bytes = 0;
    Held* newer = nullptr;
    Held* older = nullptr;
    // The pointer slot that last found it; -1 for none.
    int pointer_slot = -1;
  };
  explicit ProgramRef(Held* held) : held_(held) {}
  // Refers to `held` (kept by someone) instead; nothing changes when it
  // does already.
  void Hold(Held* held) {
    if (held == held_) return;
    ++held->references;
    ProgramRef released(std::exchange(held_, held));
  }

  Held* held_ = nullptr;
};

class ParseCache {
 public:
  static constexpr size_t kMostPrograms = 4096;
  static constexpr size_t kMostBytes = 16 * 1024 * 1024;
  static constexpr size_t kLongestText = 32 * 1024;

  // The calling thread's cache; null while caching is off.
  static ParseCache* ForThisThread() {
    if (!enabled_.load(std::memory_order_relaxed)) return nullptr;
    thread_local ParseCache cache;
    return &cache;
  }
  static void SetEnabled(bool enabled) { enabled_.store(enabled); }
  static bool IsEnabled() { return enabled_.load(); }

  ParseCache() = default;
  ParseCache(const ParseCache&) = delete;
  ParseCache& operator=(const ParseCache&) = delete;
  ~ParseCache() { Clear(); }

  // The program of `text`, now the most recently used; null when not kept.
  // The caller's reference keeps it alive while the cache drops it.
  ProgramRef Find(std::string_view text);
  // Find for the C string `text`. The cache remembers by which pointer a
  // text was found, so that finding it again by the same pointer (a page's
  // stored text, parsed again and again) needs no length nor hash, only a
  // comparison with the program's text.
  ProgramRef FindCString(const char* text) {
    ProgramRef found;
    FindCString(text, found);
    return found;
  }
  // The same into `program`, which changes no count when it holds the
  // program found already; false (and `program` as it was) when not kept.
  bool FindCString(const char* text, ProgramRef& program) {
    const FoundBy& found_by = found_by_[PointerSlot(text)];
    if (found_by.text == text && ReadsAs(text, found_by.held->program.GetText())) {
      Touch(found_by.held);
      program.Hold(found_by.held);
      return true;
    }
    return FindCStringByHash(text, program);
  }
  // Keeps `program` (unless its text is too long or kept already), dropping
  // the least recently used ones beyond the bounds.
  void Insert(const ProgramRef& program);
  void Clear();

  size_t GetCount() const { return count_; }
  size_t GetBytes() const { return bytes_; }

 private:
  using Held = ProgramRef::Held;
  // A C string's pointer and the program it found last.
  struct FoundBy {
    const char* text = nullptr;
    Held* held = nullptr;
  };
  static constexpr int kPointerSlots = 256;
  // The slot of a text's pointer: texts lie at neighbouring addresses, the
  // product spreads them.
  static size_t PointerSlot(const char* text) {
    return (reinterpret_cast<uintptr_t>(text) * 0x9e3779b97f4a7c15ull) >> (64 - std::countr_zero(size_t{kPointerSlots}));
  }
  // FindCString past its pointer slot, which then names what it found.
  bool FindCStringByHash(const char* text, ProgramRef& program);
  // Whether the C string `text` reads as `kept` (which has no NUL): compared
  // up to the first difference, so that a shorter or changed buffer is
  // never read past its end. Short texts, the most common, without a call.
  static bool ReadsAs(const char* text, const std::string& kept) {
    constexpr size_t kShortText = 4;
    const size_t size = kept.size();
    if (size >= kShortText) return std::strncmp(text, kept.c_str(), size + 1) == 0;
    const char* want = kept.c_str();
    for (size_t i = 0; i <= size; ++i) {
      if (text[i] != want[i]) return false;
    }
    return true;
  }

  // The program, now the most recently used.
  Held* Touch(Held* held) {
    if (held != newest_) {
      Unlink(held);
      LinkNewest(held);
    }
    return held;
  }

  // The slot of `text` in the table: its program's, else the empty one
  // where it would go.
  size_t SlotOf(std::string_view text, uint64_t hash) const;
  void Grow();
  void DropOldest();
  // Takes `held` out of the order of use, or puts it in as the newest.
  void Unlink(Held* held) {
    (held->newer ? held->newer->older : newest_) = held->older;
    (held->older ? held->older->newer : oldest_) = held->newer;
    held->newer = held->older = nullptr;
  }
  void LinkNewest(Held* held) {
    held->older = newest_;
    held->newer = nullptr;
    (newest_ ? newest_->newer : oldest_) = held;
    newest_ = held;
  }

  // Open addressing with linear probing, a power of two in size and at most
  // half full; null marks a free slot.
  static inline std::atomic<bool> enabled_{true};

  std::vector<Held*> table_;
  std::array<FoundBy, kPointerSlots> found_by_{};
  Held* newest_ = nullptr;
  Held* oldest_ = nullptr;
  size_t count_ = 0;
  size_t bytes_ = 0;
};
