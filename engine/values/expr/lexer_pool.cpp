#include "engine/values/expr/lexer_pool.h"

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
  lexer->DropProgram();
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

namespace {

ZenLexer* TakeFromPool(ValuesThread* thread) { return thread ? thread->GetLexer() : new ZenLexer(); }

void GiveBackToPool(ValuesThread* thread, ZenLexer* lexer) {
  if (thread && !lexer->IsMidParse()) {
    thread->ReleaseLexer(lexer);
  } else {
    delete lexer;
  }
}

}  // namespace

ZenLexer* TakeLexer() { return TakeFromPool(CurrentValuesThread()); }

void ReturnLexer(ZenLexer* lexer) { GiveBackToPool(CurrentValuesThread(), lexer); }

PooledLexer::PooledLexer() : thread_(CurrentValuesThread()), lexer_(TakeFromPool(thread_)) {}

PooledLexer::~PooledLexer() { GiveBackToPool(thread_, lexer_); }
