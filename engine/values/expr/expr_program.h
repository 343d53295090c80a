// ExprProgram: the compiled form of one expression text. The parser's
// actions depend only on the text, never on the values (it evaluates both
// operands and both branches, and a value only decides whether the parse
// stops), so one parse in recording mode lists them once: each action is an
// operation on numbered holders (registers) with what the parser knew at
// that point: the lookahead token, the current token's span and line count,
// and the strictness its markers gave. Replaying the list performs the same
// operations in the same order and stops where the parse would have stopped,
// so the outcome is that of a fresh parse.
//
// Tokens are kept as prototypes: replay gives each one a fresh value (its
// own copy; a compiled regexp is shared). Regexp literals are compiled by
// their first replay, never while recording: a pattern that does not compile
// then fails on every replay exactly as in a parse.
//
// A program belongs to one thread (its replays change it only to keep a
// regexp compiled).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/refptr.h"
#include "engine/values/expr/fast_program.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/scope_stack.h"

// Every operation an action of the grammar performs.
enum class ExprOpCode : uint8_t {
  kToken,           // registers[a] := a fresh copy of token `payload`
                    // (operation 1: a name whose value may stay shared)
  kRegexpToken,     // registers[a] := the regexp literal `payload`, compiled now
  kSyntaxError,     // the syntax error `payload` (message); the parse goes on
  kClearResult,     // the result becomes empty (an empty text)
  kSetResult,       // the result := registers[a]
  kAssign,          // a = b; c := a new holder
  kAssignOperation, // a operation= b; c := a new holder
  kTestCondition,   // a must be a bool ("test-expr must be boolean")
  kSelect,          // c := a ? b : d (the same holder, not a copy)
  kBinary,          // a := a operation b
  kCompare,         // a := a operation b, operation a comparison token
  kCast,            // b := (cast word of token a) b
  kIncDec,          // prefix ++a / --a (operation: the step)
  kPostIncDec,      // c := a copy of a; then a++ / a-- (operation: the step)
  kNegate,          // a := -b
  kNot,             // a := NOT b
  kCheck,           // a constant's own error stops the parse
  kLookup,          // a := the variable named by a (`payload`: its lookup slot)
  kIndirect,        // a := the variable named by the value of a
  kMember,          // a := a.b
  kArrayIndex,      // a := a[b]
  kHashIndex,       // a := a{b}
  kFunctionCall,    // a := function a(list b)
  kMethodCall,      // a := a.b(list c)
  kSpan,            // a's span := from b's start to c's end
  kNameFrom,        // a's name := b's name
  kNameFromConstant,  // a's name := b's text (none when b has no value)
  kNewList,         // c := an empty list
  kAppend,          // list a += b (b's error stops the parse)
  kNewHash,         // c := an empty hash
  kStore,           // hash a{b's name} := b
};

// The binary operations of kBinary and kAssignOperation.
enum ExprOperation : int16_t {
  kOpLogicalOr,
  kOpLogicalAnd,
  kOpBitOr,
  kOpBitXor,
  kOpBitAnd,
  kOpShiftLeft,
  kOpShiftRight,
  kOpAdd,
  kOpSubtract,
  kOpMultiply,
  kOpDivide,
  kOpModulus,
};

struct ExprOp {
  ExprOpCode code;
  int8_t strictness = 0;    // recorded: the markers' strictness
  int16_t operation = 0;    // ExprOperation, comparison token or step
  int32_t a = -1, b = -1, c = -1, d = -1;
  int32_t lookahead = 0;    // the parser's lookahead token code (-2: none yet)
  int32_t payload = -1;     // token prototype or message index
  // Recorded: the current token's span and the line feeds counted since the
  // start (never restarted while recording; see ZenLexer::Replay).
  int32_t token_start = 0, token_end = 0, line_count = 0;
};

class ExprProgram {
 public:
  explicit ExprProgram(std::string text) : text_(std::move(text)) {}
  ~ExprProgram();

  const std::string& GetText() const { return text_; }
  const std::vector<ExprOp>& GetOps() const { return ops_; }
  int GetRegisterCount() const { return register_count_; }
  ZenItem& GetToken(int index) const { return *tokens_[index]; }
  const std::string& GetMessage(int index) const { return messages_[index]; }
  // Where a lookup found its variable the last time (scope_stack.h).
  VariableSlot& GetLookupSlot(int index) { return lookup_slots_[index]; }
  const VariableSlot& GetLookupSlot(int index) const { return lookup_slots_[index]; }
  // The straight-line form (fast_program.h); null when the program has none.
  FastProgram* GetFastForm() const { return fast_.get(); }

  // Recording.
  void Append(const ExprOp& op) { ops_.push_back(op); }
  int AddToken(const refptr<ZenItem>& token);
  int AddMessage(const char* message);
  void SetRegisterCount(int count) { register_count_ = count; }
  // After the last op: drops the tokens that no operation reads (operators,
  // the end of the text), and marks the names whose holders only give
  // their name and span (all but a called function's, which becomes the
  // call's result): their replays need no value of their own. Each lookup
  // gets its slot, and the program its fast form when it can have one.
  void Finish();

  // A regexp literal that compiled becomes a plain token of that value.
  void KeepCompiledRegexp(size_t op_index, const ZenItem& compiled);

  // What the program holds, in bytes, roughly: for the cache's bound.
  size_t GetFootprint() const;

 private:
  std::string text_;
  std::vector<ExprOp> ops_;
  std::vector<refptr<ZenItem>> tokens_;
  std::vector<std::string> messages_;
  std::vector<VariableSlot> lookup_slots_;
  std::unique_ptr<FastProgram> fast_;
  int register_count_ = 0;
};
