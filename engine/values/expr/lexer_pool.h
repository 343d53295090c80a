// The expression drivers a thread keeps for reuse, and how callers take and
// give back one.
//
// A caller takes a driver, parses, reads the outcome and gives it back; a
// driver through which an exception passed is deleted instead, so that
// nothing of a broken parse is reused. PooledLexer does exactly that:
//
//   PooledLexer lexer;
//   lexer->Parse(text);
#pragma once

#include <array>

class ZenLexer;

// Up to 16 idle drivers of one thread.
class LexerPool {
 public:
  static constexpr int kSlots = 16;

  LexerPool() = default;
  LexerPool(const LexerPool&) = delete;
  LexerPool& operator=(const LexerPool&) = delete;
  ~LexerPool();

  // The first idle driver from the first slot on, else a new one without input.
  ZenLexer* Get();
  // Into the first free slot; deleted when every slot is taken.
  void Release(ZenLexer* lexer);
  // How many idle drivers the pool holds.
  int IdleCount() const;

 private:
  std::array<ZenLexer*, kSlots> slots_{};
};

// A driver from the calling thread's pool (a new one on a thread without
// thread object), and back into it (deleted without thread object).
ZenLexer* TakeLexer();
void ReturnLexer(ZenLexer* lexer);

// A driver taken for one scope: returned at its end, deleted when an
// exception ends the scope.
class PooledLexer {
 public:
  PooledLexer();
  ~PooledLexer();
  PooledLexer(const PooledLexer&) = delete;
  PooledLexer& operator=(const PooledLexer&) = delete;

  ZenLexer* operator->() const { return lexer_; }
  ZenLexer& operator*() const { return *lexer_; }

 private:
  ZenLexer* lexer_;
  int exceptions_;
};
