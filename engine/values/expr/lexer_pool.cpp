/*
 * Deletes the idle drivers with their pool and makes new ones.
 */
#include "engine/values/expr/lexer_pool.h"

LexerPool::~LexerPool() {
  for (int i = 0; i < idle_; ++i) delete slots_[i];
}

ZenLexer* LexerPool::NewLexer() { return new ZenLexer(); }
