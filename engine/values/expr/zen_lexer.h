// ZenLexer: the expression driver. It owns a copy of an expression text,
// cuts it into tokens (the scanner, yylex), runs the evaluating parser over
// them and keeps the value and the error of the last parse for the caller:
//
//   PooledLexer lexer;                    // lexer_pool.h
//   lexer->Parse(text);
//   if (lexer->GetError()) ... else lexer->GetResult() ...
//
// Language errors never raise: a syntax error, an evaluation error and a
// scanner error (a hex constant beyond 64 bits, a regexp literal that does
// not compile) become the driver's error, S004 with "errmsg" or the
// operation's own code, with the expression and the faulty span highlighted
// in HTML in its debug text. The scanner's errors do not stop the parse, so
// a parse may end with a value and an error: a set error means failure.
// Exceptions raised inside the evaluation (functions, strict lookups, scope
// errors) pass through Parse, an engine exception (GFatalExc*) with the
// expression added to its debug text.
//
// Spans: the offsets of the current token in the whole text and the line
// feeds passed since the start or the last reported error. They are counted
// in 32 bits; the values' source fields keep them saturated at 32767, and
// highlighting clamps every span into the text.
//
// Compiled texts: unless the parse cache is off (parse_cache.h), Parse keeps
// the compiled form of each text (ExprProgram) in the calling thread's cache
// and replays it on the next parse of the same text. A replay performs the
// same operations in the same order as a parse, so the outcome (value,
// error, debug text, stored variables, calls, the thread's line) is the
// same; only scanning and parsing are saved.
//
// A driver is used by one thread at a time; Parse starts afresh each time.
// It keeps the program it replayed last (shared with its thread's cache,
// counted without atomics) until the next parse: delete it on the thread
// that parsed, as the pool does (lexer_pool.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/refptr.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/access/scanner_view.h"
#include "engine/values/expr/expr_program.h"
#include "engine/values/expr/fast_program.h"
#include "engine/values/expr/lowered_names.h"
#include "engine/values/expr/parse_cache.h"
#include "engine/values/model/zen_item.h"

class ExpressionLog;

class ZenLexer final : public ScannerView {
 public:
  // Input is handed to the scanner in pieces of at most this many characters.
  static constexpr int kInputPiece = 32;

  // An empty driver; a given text is copied and becomes the input.
  explicit ZenLexer(const char* text = nullptr);
  ZenLexer(const ZenLexer&) = delete;
  ZenLexer& operator=(const ZenLexer&) = delete;
  ~ZenLexer();

  // Evaluates `text` (copied, not trimmed); the outcome is read afterwards.
  void Parse(const char* text);
  // A walk's repeated evaluation of one text with one variable standing for
  // each element in turn: after a Parse of the text, CanRunBound tells
  // whether its compiled program reads no variable but the one-word, lower
  // case `word` and calls and stores nothing (and no expression log times
  // parses); then RunBound gives what Parse of that text would give with
  // the variable holding `value`, without the variable being set. RunBound
  // is false, having changed nothing but the emptied result, where the text
  // must be parsed with the variable set (another type, an error, no value).
  bool CanRunBound(const GStr& word) const;
  bool RunBound(ZenItemData* value);
  // The same for a walk that keeps only each round's value: after a Parse
  // of the text and CanRunBound, BeginValueRounds leaves the driver as a
  // bound round leaves it (the result empty), and RunValueRound then runs
  // the program straight on, giving the value the result would hold. The
  // rounds end at the next Parse, which a round that is false asks for.
  void BeginValueRounds();
  bool RunValueRound(ZenItemData* value, refptr<ZenItemData>& taken) {
    ExprProgram& program = *program_;
    return program.GetFastForm()->RunBoundForValue(program, value, taken) == FastProgram::Outcome::kDone;
  }
  // Whether the last parse began and never returned: an exception left it
  // midway, and the driver must not be reused.
  bool IsMidParse() const { return mid_parse_; }
  // The value of the last parse (undef for an empty text). It belongs to the
  // driver: read it, or copy it to keep it.
  ZenItem& GetResult() { return *result_.get(); }
  // The error of the last parse; null when there was none.
  const refptr<GErrMsg>& GetError() const { return error_; }

  // Prepares a new parse of the stored text: counters, error, result and
  // markers start afresh, and the scanner reads the text from its start.
  void Reset();

  // The scanner: the next token's code, with its value (identifiers, cast
  // words, constants) or its span alone in `value`; 0 at the end of the
  // text and on every later call. Blanks and comments are skipped.
  int yylex(ZenItem* value);
  // The scanner for the parser: the next token's code, its holder in a new
  // register.
  int NextToken(int* reg);
  // Copies at most kInputPiece characters (at most `size`) of the text from
  // the read position, stopping at the text's end; 0 at the end or for a
  // size below 1.
  int LexerInput(char* buffer, int size);
  // The scanner's own failures become expression errors (ParseError).
  void LexerError(const char* message);

  // Records S004 "Expression error" with "errmsg" = `message` at the current
  // token; "parse error, expecting `$'" reads "parse error, expected end of
  // expression".
  void ParseError(const char* message);
  // Makes `error` the driver's error, with the text highlighted from `start`
  // to `end` (negative: the current token's) in its debug text; moves the
  // thread's current line on by the line feeds counted so far and restarts
  // that count.
  void SetError(GErrMsg* error, int start, int end);
  // SetError with the holder's error and its value's span (the current
  // token's without value).
  void SetItemError(const ZenItem& holder);

  // Token start := token end; token end += `length`; with `count_lines` the
  // line feeds of those characters are counted.
  void AdvanceColumn(int length, bool count_lines) {
    token_start_ = token_end_;
    token_end_ += length;
    if (count_lines) CountLines();
  }
  // The current token's span into the holder's value (nothing without value).
  void SetItemPosition(ZenItem& holder) const { holder.SetSource(token_start_, token_end_, line_count_); }
  int GetTokenEnd() const { return token_end_; }

  // The strictness markers of the constructs being evaluated: a cast
  // "(word)", a call "func(name)" or "method(name)", with its (lower case)
  // word or name.
  enum class MarkerKind { kCast, kFunction, kMethod };
  void PushMarker(MarkerKind kind, const GStr& name);
  void PopMarker();
  // From the innermost marker down: the lenient functions (exists, defined,
  // first_defined_of, count_defined_of, is_set, first_set_of, count_set_of)
  // and the casts (nostrict), (nonstrict), (notstrict) give -1, (strict) 1;
  // other markers pass on to the next; none left gives 0.
  int GetStrictness() const override;
  std::string_view GetTextAfterToken() const override;

  // Registers: the holders of the parser's stack, numbered; they live until
  // the parse ends. A new register has no holder until an operation or the
  // scanner gives it one; a token without value (an operator, the end of
  // the text) gets its holder, undef with the token's span, when first read.
  int NewRegister();
  ZenItem& Holder(int reg) {
    ZenItem* holder = holders_[reg].get();
    return holder ? *holder : SpanTokenHolder(reg);
  }
  // What the register's holder gives as its span's start and end, without
  // making the holder of a token that has none yet.
  int SourceStartOf(int reg);
  int SourceEndOf(int reg);

  // Performs one action of the parser (false: the parse stops), or records
  // it while compiling.
  bool Run(const ExprOp& op) { return recording_ ? RecordOp(op) : Execute(op); }

 private:
  // The scanner's buffer: the whole text, read through LexerInput.
  void FillBuffer();
  // Adds the line feeds of the current token to the count.
  void CountLines();
  // Skips blanks and comments; false at the end of the text.
  bool SkipIgnored();
  // The token at the read position, a name, number, string or regexp
  // literal (CarriesValue).
  int ScanValueToken(ZenItem* value);
  int ScanWord(ZenItem* value);
  int ScanNumber(ZenItem* value);
  int ScanString(ZenItem* value);
  int ScanRegexp(ZenItem* value);
  int ScanOperator(ZenItem* value);
  // Advances over a span-only token of `length` characters; its span goes
  // into `value` unless that is null.
  int SpanToken(int code, int length, ZenItem* value);
  // The end of the text, as SpanToken gives it.
  int EndToken(ZenItem* value);
  // Fills the buffer and skips blanks and comments; false at the end.
  bool AtNextToken();
  // Whether the token at the read position may carry a value (a name, a
  // number, a string or a regexp literal).
  bool CarriesValue() const;
  // The holder of a register that has none yet: a span-only token's, or an
  // empty one.
  ZenItem& SpanTokenHolder(int reg);
  struct PendingSpan;
  // The span waiting for the register's holder; null when there is none.
  const PendingSpan* PendingSpanOf(int reg) const;
  int RunParser();
  // Compiles the stored text into `program`: the parser runs, recording
  // instead of evaluating.
  void Record(ExprProgram& program);
  // Performs the program's operations on the stored text: through its fast
  // form, else in full.
  void Replay(ExprProgram& program);
  void ReplayInFull(ExprProgram& program);
  // The fast form's run (false: left to the full replay), and its failure
  // reported as the full replay reports it.
  bool RunFastForm(FastProgram& fast, ExprProgram& program);
  void ReportFastFailure(FastProgram& fast, const ExprProgram& program);
  // The driver's state after a fast run that gave the result.
  void EndCompletedFastRun(const ExprProgram& program);
  // FastProgram::FreshRegister's function: a new register of the driver
  // (`lexer`) with a fresh holder.
  static ZenItem& NewFreshRegister(void* lexer);
  // An empty holder for a register: one the driver used before when no one
  // else refers to it, else a new one.
  refptr<ZenItem> FreshHolder();
  // An empty result holder of this driver.
  static refptr<ZenItem> NewResult();
  // Reset's work; apart: what only some parses use (PutBackWhatParsesUse),
  // the scanner's, and a new result holder when someone else holds the
  // last one.
  void StartAfresh();
  void PutBackWhatParsesUse();
  void ResetScanner();
  void LeaveResult();
  // Empties the registers at the end of a parse; their holders are kept for
  // the next when no one else refers to them.
  void ReleaseHolders();
  // Appends the operation to the program being compiled.
  bool RecordOp(ExprOp op);
  // The operation itself, on the current registers.
  bool Execute(const ExprOp& op);
  // The scanner's last step for each token: its span into its value, and
  // while compiling the token into the program.
  void FinishToken(ZenItem& value);
  // A regexp literal ("/pattern/flags") into `value`; a pattern that does
  // not compile is reported (SetError) and leaves an empty regexp (false).
  bool CompileRegexpLiteral(ZenItem& value, const char* literal, int length);
  // The parse of the stored text: a replay of its compiled form through the
  // thread's cache, else the parser itself.
  void Evaluate();
  // Evaluate, its time handed to `log`.
  void EvaluateTimed(ExpressionLog& log);
  // Evaluate for a text not in the cache (null: off): copied, then compiled
  // and kept, or parsed.
  void EvaluateNew(ParseCache* cache);
  // A replayed constant: the token gets the prototype's name and a value of
  // its own equal to the prototype's.
  static void CopyConstant(ZenItem& token, const ZenItem& prototype);
  // Records a token op for the register being scanned.
  void RecordToken(ExprOpCode code);

  // The text parsed: the caller's while a parse starts, then the driver's
  // own copy or the replayed program's (evaluating may change the caller's).
  std::string_view text_;
  std::string own_text_;
  // The program replayed last, kept until the next parse: its text may be
  // the text parsed.
  ProgramRef program_;
  bool mid_parse_ = false;
  // Whether the last parse ended where the fast form completed it: then it
  // changed nothing PutBackWhatParsesUse puts back.
  bool left_clean_ = false;
  size_t read_position_ = 0;
  std::string buffer_;
  bool buffer_filled_ = false;
  size_t scan_ = 0;
  // The scanner's names in lower case, kept across parses.
  LoweredNames names_;
  int32_t token_start_ = 0;
  int32_t token_end_ = 0;
  int32_t line_count_ = 0;
  // Replay: the recorded line count at the last reported error (the count
  // restarts there), and the strictness recorded for the current operation.
  int32_t line_base_ = 0;
  int replay_strictness_ = 0;
  bool replaying_ = false;
  // Replay: the program replayed (its lookups keep their slots there).
  ExprProgram* replayed_ = nullptr;
  // Compiling: the program recorded into, and the register of the token
  // being scanned.
  ExprProgram* recording_ = nullptr;
  int scanning_register_ = -1;
  refptr<GErrMsg> error_;
  refptr<ZenItem> result_;  // never null
  // The value the last result held, kept from the start of a parse for the
  // fast form, which hands it back when it gives the same value again (two
  // count changes fewer); dropped before anything else may look at counts,
  // so it never outlives that start.
  refptr<ZenItemData> parked_;
  // Per marker, the strictness it and those below it give (the bottom one
  // gives 0), so that the answer needs no walk.
  std::vector<int8_t> markers_;
  std::vector<refptr<ZenItem>> holders_;
  std::vector<refptr<ZenItem>> spare_holders_;
  // This parse's span-only tokens whose registers have no holder yet.
  struct PendingSpan {
    int reg;
    int32_t start, end, line;
  };
  std::vector<PendingSpan> pending_spans_;

  // The arguments of a function call without named arguments go to the
  // function in order, without a list value (expr_operations.cpp): every
  // argument list starts as a pending call, and becomes a list value only
  // when it turns out to be a list literal, a method's arguments or a call
  // with named arguments. Per list being gathered: its register, its holder
  // (held, so that no later parse's register is the same holder), where its
  // arguments start in call_arguments_, its span, and whether an argument
  // is named.
  struct PendingCall {
    int list;
    refptr<ZenItem> holder;
    size_t first;
    int start = -1, end = -1;
    bool named = false;
  };
  // The list being gathered in register `list`; null for none.
  PendingCall* PendingCallOf(int list) { return pending_calls_.empty() ? nullptr : LastPendingCallIf(list); }
  PendingCall* LastPendingCallIf(int list);
  void StartCallArguments(int list);
  // The gathered arguments as the list value in the list's register, which
  // the list form would have made; the pending call ends.
  void MakeArgumentList(const PendingCall& pending);
  // The call with the gathered arguments in order; the pending call ends.
  void CallWithArgumentsInOrder(const ExprOp& op, const PendingCall& pending);
  std::vector<PendingCall> pending_calls_;
  std::vector<int> call_arguments_;  // registers
  int named_register_ = -1;  // the register a name was last given to
};
