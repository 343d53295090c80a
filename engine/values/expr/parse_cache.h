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

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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
  struct Held {
    explicit Held(std::string text) : program(std::move(text)) {}
    ExprProgram program;
    int references = 1;
  };
  explicit ProgramRef(Held* held) : held_(held) {}

  Held* held_ = nullptr;
};

class ParseCache {
 public:
  static constexpr size_t kMostPrograms = 4096;
  static constexpr size_t kMostBytes = 16 * 1024 * 1024;
  static constexpr size_t kLongestText = 32 * 1024;

  // The calling thread's cache; null while caching is off.
  static ParseCache* ForThisThread();
  static void SetEnabled(bool enabled);
  static bool IsEnabled();

  ParseCache() = default;
  ParseCache(const ParseCache&) = delete;
  ParseCache& operator=(const ParseCache&) = delete;

  // The program of `text`, now the most recently used; null when not kept.
  // The caller's reference keeps it alive while the cache drops it.
  ProgramRef Find(std::string_view text);
  // Keeps `program` (unless its text is too long), dropping the least
  // recently used ones beyond the bounds.
  void Insert(const ProgramRef& program);
  void Clear();

  size_t GetCount() const { return index_.size(); }
  size_t GetBytes() const { return bytes_; }

 private:
  struct Entry {
    ProgramRef program;
    size_t bytes;
  };
  void DropOldest();

  std::list<Entry> recent_;  // the most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
  size_t bytes_ = 0;
};
