#include "engine/values/expr/lexer_pool.h"

#include <exception>

#include "engine/values/expr/zen_lexer.h"
#include "engine/values/host/values_thread.h"

LexerPool::~LexerPool() {
  for (ZenLexer* lexer : slots_) delete lexer;
}

ZenLexer* LexerPool::Get() {
  for (ZenLexer*& slot : slots_) {
    if (slot) {
      ZenLexer* lexer = slot;
      slot = nullptr;
      return lexer;
    }
  }
  return new ZenLexer();
}

void LexerPool::Release(ZenLexer* lexer) {
  for (ZenLexer*& slot : slots_) {
    if (!slot) {
      slot = lexer;
      return;
    }
  }
  delete lexer;
}

int LexerPool::IdleCount() const {
  int count = 0;
  for (const ZenLexer* lexer : slots_) count += lexer != nullptr;
  return count;
}

ZenLexer* TakeLexer() {
  ValuesThread* thread = CurrentValuesThread();
  return thread ? thread->GetLexer() : new ZenLexer();
}

void ReturnLexer(ZenLexer* lexer) {
  ValuesThread* thread = CurrentValuesThread();
  if (thread) {
    thread->ReleaseLexer(lexer);
  } else {
    delete lexer;
  }
}

PooledLexer::PooledLexer() : lexer_(TakeLexer()), exceptions_(std::uncaught_exceptions()) {}

PooledLexer::~PooledLexer() {
  if (std::uncaught_exceptions() > exceptions_) {
    delete lexer_;
  } else {
    ReturnLexer(lexer_);
  }
}
