// The expression drivers a thread keeps for reuse, and how callers take and
// give back one.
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
  // Into the first free slot, without the program of its last parse
  // (ZenLexer::DropProgram); deleted when every slot is taken.
  void Release(ZenLexer* lexer);
  // How many idle drivers the pool holds.
  int IdleCount() const;

 private:
  std::array<ZenLexer*, kSlots> slots_{};
};

class ValuesThread;

// A driver from the calling thread's pool (a new one on a thread without
// thread object), and back into it (deleted without thread object, or when
// an exception left its parse midway).
ZenLexer* TakeLexer();
void ReturnLexer(ZenLexer* lexer);

// A driver taken for one scope from the thread's pool, and given back to it
// at the scope's end as ReturnLexer does.
class PooledLexer {
 public:
  PooledLexer();
  ~PooledLexer();
  PooledLexer(const PooledLexer&) = delete;
  PooledLexer& operator=(const PooledLexer&) = delete;

  ZenLexer* operator->() const { return lexer_; }
  ZenLexer& operator*() const { return *lexer_; }

 private:
  ValuesThread* thread_;  // whose pool it came from; null for none
  ZenLexer* lexer_;
};
