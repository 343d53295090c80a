// The token codes the expression scanner hands to the grammar. Codes below
// 256 are single characters, standing for themselves; 0 is the end of the
// text. The names are the grammar's symbol names, shown in syntax errors.
#pragma once

enum ZenToken : int {
  kTokenEnd = 0,
  RSH_ASSIGN = 258,  // ">>="
  LSH_ASSIGN = 259,  // "<<="
  ADD_ASSIGN = 260,  // "+="
  SUB_ASSIGN = 261,  // "-="
  MUL_ASSIGN = 262,  // "*="
  DIV_ASSIGN = 263,  // "/="
  MOD_ASSIGN = 264,  // "%="
  AND_ASSIGN = 265,  // "&="
  OR_ASSIGN = 266,   // "|="
  XOR_ASSIGN = 267,  // "^="
  BOOL_AND_ASSIGN = 268,  // "&&="
  BOOL_OR_ASSIGN = 269,   // "||="
  OR = 270,          // "||", "OR", "or"
  AND = 271,         // "&&", "AND", "and"
  NAMES = 272,       // "=>"
  EQ = 273,
  NE = 274,
  LT = 275,
  GT = 276,
  LE = 277,
  GE = 278,
  LSH = 279,
  RSH = 280,
  NOT = 281,         // "!", "NOT", "not"
  INCR = 282,
  DECR = 283,
  UMINUS = 284,      // a grammar symbol only; never scanned
  IDENTIFIER = 285,  // a name, optionally "scope::name"
  CONSTANT = 286,    // number, string, regexp literal, true, false, undef
  CAST = 287,        // one of the cast words
};
