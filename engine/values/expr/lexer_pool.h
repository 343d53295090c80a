// The expression drivers a thread keeps for reuse, and how callers take and
// give back one.
//
// Each thread has its own pool, reached through a thread_local: taking and
// giving back costs a few instructions and no call through the thread
// object. Drivers are made, reused and deleted on their own thread (the
// pool deletes what it holds when the thread ends).
//
// A caller takes a driver, parses, reads the outcome and gives it back; a
// driver whose parse an exception left midway (ZenLexer::IsMidParse) is
// deleted instead, so that nothing of a broken parse is reused. PooledLexer
// does exactly that:
//
//   PooledLexer lexer;
//   lexer->Parse(text);
#pragma once

#include <array>

#include "engine/values/expr/zen_lexer.h"

// Up to 16 idle drivers, the one given back last handed out first.
class LexerPool {
 public:
  static constexpr int kSlots = 16;

  // The calling thread's pool.
  static LexerPool& ForThisThread() {
    thread_local LexerPool pool;
    return pool;
  }

  LexerPool() = default;
  LexerPool(const LexerPool&) = delete;
  LexerPool& operator=(const LexerPool&) = delete;
  ~LexerPool();

  // The idle driver given back last, else a new one without input.
  ZenLexer* Get() { return idle_ > 0 ? slots_[--idle_] : NewLexer(); }
  // Kept for reuse, unless an exception left its parse midway or every slot
  // is taken: then deleted.
  void Release(ZenLexer* lexer) {
    if (lexer->IsMidParse() || idle_ == kSlots) {
      delete lexer;
      return;
    }
    slots_[idle_++] = lexer;
  }
  // How many idle drivers the pool holds.
  int IdleCount() const { return idle_; }

 private:
  static ZenLexer* NewLexer();

  std::array<ZenLexer*, kSlots> slots_{};
  int idle_ = 0;
};

// A driver from the calling thread's pool, and back into it (see Release).
inline ZenLexer* TakeLexer() { return LexerPool::ForThisThread().Get(); }
inline void ReturnLexer(ZenLexer* lexer) { LexerPool::ForThisThread().Release(lexer); }

// A driver taken for one scope from the thread's pool, and given back to it
// at the scope's end as ReturnLexer does.
class PooledLexer {
 public:
  PooledLexer() : pool_(LexerPool::ForThisThread()), lexer_(pool_.Get()) {}
  ~PooledLexer() { pool_.Release(lexer_); }
  PooledLexer(const PooledLexer&) = delete;
  PooledLexer& operator=(const PooledLexer&) = delete;

  ZenLexer* operator->() const { return lexer_; }
  ZenLexer& operator*() const { return *lexer_; }

 private:
  LexerPool& pool_;
  ZenLexer* lexer_;
};
