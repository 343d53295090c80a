#include "engine/values/expr/zen_lexer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <typeinfo>
#include <utility>

#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/values/expr/expression_log.h"
#include "engine/values/expr/parse_cache.h"
#include "engine/values/expr/zen_parser.h"
#include "engine/values/host/values_thread.h"

namespace {

// The functions and casts under which a missing variable is no error, and
// the cast under which it always is.
constexpr std::string_view kLenientFunctions[] = {"exists",       "defined",      "first_defined_of", "count_defined_of",
                                                  "is_set",       "first_set_of", "count_set_of"};
constexpr std::string_view kLenientCasts[] = {"nostrict", "nonstrict", "notstrict"};
constexpr std::string_view kStrictCast = "strict";

// Every lenient word is at least this long: most names are told apart by
// their length alone.
constexpr size_t kShortestLenient = 6;
static_assert(std::ranges::all_of(kLenientFunctions, [](std::string_view word) { return word.size() >= kShortestLenient; }));
static_assert(std::ranges::all_of(kLenientCasts, [](std::string_view word) { return word.size() >= kShortestLenient; }));

// -1 when `name` is one of `lenient`, else 0.
template <size_t N>
int8_t LenientIfAmong(const GStr& name, const std::string_view (&lenient)[N]) {
  if (name.GetLength() < static_cast<int>(kShortestLenient)) return 0;
  const std::string_view text = name.view();
  for (std::string_view word : lenient) {
    if (text.size() == word.size() && text[0] == word[0] && text == word) return -1;
  }
  return 0;
}

constexpr const char* kEndExpected = "parse error, expecting `$'";
constexpr const char* kEndExpectedText = "parse error, expected end of expression";

GStr ScriptLocation() {
  const ThreadErrorState* state = CurrentThreadErrorState();
  return state ? state->GetLocation(false) : GStr();
}

GStr EscapedPart(const char* text, int length) {
  GStr part(text, length);
  HtmlEscape(part);
  return part;
}

}  // namespace

ZenLexer::ZenLexer(const char* text) : result_(NewResult()) {
  if (text) own_text_ = text;
  text_ = own_text_;
}

ZenLexer::~ZenLexer() {
  if (result_->RefCount() != 1) result_->AllowOwnScalar(false);  // it outlives the driver
}

refptr<ZenItem> ZenLexer::NewResult() {
  // Like the registers, the result stays with the driver's thread (callers
  // read or copy it): it may keep a number or bool in itself, so that one
  // read by its type never becomes a value object.
  refptr<ZenItem> result = new ZenItem();
  result->AllowOwnScalar(true);
  return result;
}

void ZenLexer::ResetScanner() {
  buffer_.clear();
  buffer_filled_ = false;
  scan_ = 0;
  read_position_ = 0;
}

void ZenLexer::LeaveResult() {
  result_->AllowOwnScalar(false);  // it leaves the driver
  result_ = NewResult();
}

void ZenLexer::PutBackWhatParsesUse() {
  // What a replay never touches (the scanner, the markers, the registers of
  // the fast form) is put back only when the last parse used it.
  if (buffer_filled_ || read_position_ != 0) ResetScanner();
  if (markers_.size() != 1 || markers_[0] != 0) markers_.assign(1, 0);
  if (!holders_.empty()) ReleaseHolders();
  line_base_ = 0;
  error_ = nullptr;
  replaying_ = false;
  replayed_ = nullptr;
  recording_ = nullptr;
}

// Inline: the start of every parse.
[[gnu::always_inline]] inline void ZenLexer::StartAfresh() {
  if (!std::exchange(left_clean_, false)) PutBackWhatParsesUse();
  token_start_ = token_end_ = line_count_ = 0;
  // A result that no one else holds is emptied for the new parse.
  ZenItem& result = *result_.get();
  if (result.RefCount() == 1) {
    parked_ = result.TakeValue();
    result.Reset();
    result.SetError(nullptr);
  } else {
    LeaveResult();
  }
}

void ZenLexer::Reset() {
  left_clean_ = false;
  StartAfresh();
  parked_ = nullptr;  // no fast form follows
}

ZenItem& ZenLexer::NewFreshRegister(void* lexer) {
  ZenLexer& self = *static_cast<ZenLexer*>(lexer);
  const int reg = self.NewRegister();
  self.holders_[reg] = self.FreshHolder();
  return *self.holders_[reg];
}

[[gnu::always_inline]] inline void ZenLexer::EndCompletedFastRun(const ExprProgram& program) {
  // Where the full replay leaves the driver: after the last operation.
  const ExprOp& last = program.GetOps().back();
  token_start_ = last.token_start;
  token_end_ = last.token_end;
  line_count_ = last.line_count - line_base_;
  // Nothing but the spans and the result changed, and the registers go
  // with the parse.
  left_clean_ = true;
}

// Inline: the way of every replay the fast form completes.
[[gnu::always_inline]] inline bool ZenLexer::RunFastForm(FastProgram& fast, ExprProgram& program) {
  const FastProgram::Outcome outcome =
      fast.Run(program, *result_.get(), FastProgram::FreshRegister(&NewFreshRegister, this), parked_);
  parked_ = nullptr;
  if (outcome == FastProgram::Outcome::kLeftToReplay) return false;
  if (outcome == FastProgram::Outcome::kFailed) {
    ReportFastFailure(fast, program);
    return true;
  }
  EndCompletedFastRun(program);
  return true;
}

void ZenLexer::ReportFastFailure(FastProgram& fast, const ExprProgram& program) {
  // Where the full replay leaves the driver: at the operation that failed,
  // reported as it reports it.
  const FastProgram::Failure failure = fast.TakeFailure();
  const std::vector<ExprOp>& ops = program.GetOps();
  const ExprOp& at = failure.holder ? ops[failure.op_index] : ops.back();
  token_start_ = at.token_start;
  token_end_ = at.token_end;
  line_count_ = at.line_count - line_base_;
  if (failure.holder) SetItemError(*failure.holder);
}

[[gnu::always_inline]] inline void ZenLexer::Replay(ExprProgram& program) {
  FastProgram* fast = program.GetFastForm();
  if (!fast || !RunFastForm(*fast, program)) ReplayInFull(program);
}

// Inline: the way of every cached parse.
[[gnu::always_inline]] inline void ZenLexer::Evaluate() {
  ParseCache* cache = ParseCache::ForThisThread();
  // The reference keeps the program (and so the text) while a nested parse
  // may drop it from the cache.
  if (!cache || !cache->FindCString(text_.data(), program_)) {
    EvaluateNew(cache);
    return;
  }
  text_ = program_->GetText();
  Replay(*program_);
}

void ZenLexer::Parse(const char* text) {
  // Cleared only where the parse returns: an exception leaves it set.
  mid_parse_ = true;
  // The caller's until Evaluate settles where the text lives; measured only
  // where it is not found by its pointer.
  text_ = std::string_view(text ? text : "", 0);
  StartAfresh();
  // The stack's holders go with the parse, whatever its outcome.
  struct EndOfParse {
    ZenLexer& lexer;
    ~EndOfParse() {
      if (!lexer.holders_.empty()) lexer.ReleaseHolders();  // the fast form uses none
    }
  } end_of_parse{*this};
  try {
    ExpressionLog* log = CurrentExpressionLog();
    if (log && log->IsTiming()) {
      EvaluateTimed(*log);
    } else {
      try {
        Evaluate();
      } catch (const std::exception& exception) {
        GLog::AppendError(GStr::Format("Caught std::exception '%s':\n\t%s\n\tin expression %s\n\tat %s",
                                       DemangledTypeName(typeid(exception)).c_str(), exception.what(),
                                       text_.data(), ScriptLocation().c_str()));
        throw;
      }
    }
  } catch (GFatalExc* raised) {
    const refptr<GErrMsg>& error = raised->GetError();
    if (error && error->GetDebugInfo().Find("Expression:") < 0) {
      error->AddDebugInfo(GStr("Expression:\n") + text_.data() + "\n");
    }
    throw;
  }
  mid_parse_ = false;
}

bool ZenLexer::CanRunBound(const GStr& word) const {
  ExpressionLog* log = CurrentExpressionLog();
  if (log && log->IsTiming()) return false;
  const FastProgram* fast = program_ && !mid_parse_ ? program_->GetFastForm() : nullptr;
  return fast && fast->ReadsOnly(word);
}

bool ZenLexer::RunBound(ZenItemData* value) {
  ExprProgram& program = *program_;
  FastProgram& fast = *program.GetFastForm();
  text_ = program.GetText();
  StartAfresh();
  const FastProgram::Outcome outcome =
      fast.RunBound(program, *result_.get(), FastProgram::FreshRegister(&NewFreshRegister, this), parked_, value);
  parked_ = nullptr;
  // The program stores and calls nothing, so it never fails on its own.
  if (outcome != FastProgram::Outcome::kDone) return false;
  EndCompletedFastRun(program);
  return true;
}

void ZenLexer::BeginValueRounds() {
  // Where every completed round leaves the driver, set once: a round
  // changes nothing of it.
  ExprProgram& program = *program_;
  text_ = program.GetText();
  StartAfresh();
  parked_ = nullptr;
  EndCompletedFastRun(program);
}

int ZenLexer::LexerInput(char* buffer, int size) {
  if (size < 1) return 0;
  const size_t most = std::min<size_t>(std::min(size, kInputPiece), text_.size() - std::min(read_position_, text_.size()));
  // The text ends at its first NUL.
  const char* from = text_.data() + read_position_;
  const void* nul = std::memchr(from, '\0', most);
  const size_t count = nul ? static_cast<const char*>(nul) - from : most;
  std::memcpy(buffer, from, count);
  read_position_ += count;
  return static_cast<int>(count);
}

void ZenLexer::LexerError(const char* message) { ParseError(message); }

void ZenLexer::ParseError(const char* message) {
  if (recording_) {
    ExprOp op{ExprOpCode::kSyntaxError};
    op.payload = recording_->AddMessage(message);
    Run(op);
    return;
  }
  const refptr<GErrMsg> error = new GErrMsg('S', 4);
  error->SetAttr("errmsg", strcmp(message, kEndExpected) == 0 ? kEndExpectedText : message);
  SetError(error.get(), -1, -1);
}

void ZenLexer::SetError(GErrMsg* error, int start, int end) {
  const int length = static_cast<int>(text_.size());
  if (start < 0) start = token_start_;
  if (end < 0) end = token_end_;
  // Spans may be stale or saturated: keep them inside the text.
  start = std::min(start, length);
  end = std::clamp(end, start, length);
  const char* text = text_.data();
  GStr highlighted = EscapedPart(text, start);
  highlighted += " <font color=\"red\"><b><u> ";
  highlighted += EscapedPart(text + start, end - start);
  highlighted += " </u></b></font> ";
  highlighted += EscapedPart(text + end, length - end);
  highlighted.Replace("&#10;", "\n");
  error->AddDebugInfo(GStr("Expression at ") + ScriptLocation() + ":\n" + highlighted + "\n");
  error_ = error;
  if (ValuesThread* thread = CurrentValuesThread()) thread->AddLine(line_count_);
  // The count restarts here (a replay keeps the recorded count's base).
  line_base_ += line_count_;
  line_count_ = 0;
}

void ZenLexer::SetItemError(const ZenItem& holder) {
  refptr<GErrMsg> error = holder.GetError();
  if (!error) error = new GErrMsg('S', 4);
  SetError(error.get(), holder.GetSourceStart(), holder.GetSourceEnd());
}

void ZenLexer::CountLines() {
  const auto from = buffer_.begin() + std::min<size_t>(token_start_, buffer_.size());
  const auto to = buffer_.begin() + std::min<size_t>(token_end_, buffer_.size());
  line_count_ += static_cast<int32_t>(std::count(from, to, '\n'));
}

void ZenLexer::PushMarker(MarkerKind kind, const GStr& name) {
  int8_t strictness = 0;
  if (kind == MarkerKind::kFunction) strictness = LenientIfAmong(name, kLenientFunctions);
  if (kind == MarkerKind::kCast) strictness = name.view() == kStrictCast ? 1 : LenientIfAmong(name, kLenientCasts);
  // A marker that does not decide passes the one below on.
  if (strictness == 0 && !markers_.empty()) strictness = markers_.back();
  markers_.push_back(strictness);
}

void ZenLexer::PopMarker() {
  if (!markers_.empty()) markers_.pop_back();
}

int ZenLexer::GetStrictness() const {
  if (replaying_) return replay_strictness_;
  return markers_.empty() ? 0 : markers_.back();
}

std::string_view ZenLexer::GetTextAfterToken() const {
  // A replay's scanner never fills its buffer: it reads the stored text.
  const std::string_view text = replaying_ ? text_ : std::string_view(buffer_);
  return text.substr(std::min<size_t>(token_end_, text.size()));
}

int ZenLexer::RunParser() { return RunZenParser(*this); }

int ZenLexer::NewRegister() {
  holders_.emplace_back();
  return static_cast<int>(holders_.size() - 1);
}

refptr<ZenItem> ZenLexer::FreshHolder() {
  if (spare_holders_.empty()) {
    // Registers stay with the driver's thread: they may keep numbers and
    // bools in themselves.
    refptr<ZenItem> holder = new ZenItem();
    holder->AllowOwnScalar(true);
    return holder;
  }
  refptr<ZenItem> holder = std::move(spare_holders_.back());
  spare_holders_.pop_back();
  return holder;
}

void ZenLexer::ReleaseHolders() {
  // Enough for the registers of most texts.
  constexpr size_t kMostSpare = 64;
  for (refptr<ZenItem>& slot : holders_) {
    refptr<ZenItem> holder = std::move(slot);
    if (!holder) continue;
    if (holder->RefCount() != 1 || spare_holders_.size() >= kMostSpare) {
      holder->AllowOwnScalar(false);  // it leaves the driver
      continue;
    }
    holder->Reset();
    holder->SetError(nullptr);
    holder->AllowOwnScalar(true);  // also when two registers shared it
    spare_holders_.push_back(std::move(holder));
  }
  holders_.clear();
}

ZenItem& ZenLexer::SpanTokenHolder(int reg) {
  const PendingSpan* span = PendingSpanOf(reg);
  holders_[reg] = FreshHolder();
  ZenItem& holder = *holders_[reg];
  if (span) {
    holder.SetUndef();
    holder.SetSource(span->start, span->end, span->line);
  }
  return holder;
}

const ZenLexer::PendingSpan* ZenLexer::PendingSpanOf(int reg) const {
  if (holders_[reg]) return nullptr;
  for (const PendingSpan& span : pending_spans_) {
    if (span.reg == reg) return &span;
  }
  return nullptr;
}

int ZenLexer::SourceStartOf(int reg) {
  const PendingSpan* span = PendingSpanOf(reg);
  return span ? SaturateSpanField(span->start) : Holder(reg).GetSourceStart();
}

int ZenLexer::SourceEndOf(int reg) {
  const PendingSpan* span = PendingSpanOf(reg);
  return span ? SaturateSpanField(span->end) : Holder(reg).GetSourceEnd();
}

bool ZenLexer::RecordOp(ExprOp op) {
  op.strictness = static_cast<int8_t>(GetStrictness());
  op.token_start = token_start_;
  op.token_end = token_end_;
  op.line_count = line_count_;
  recording_->Append(op);
  return true;
}

void ZenLexer::FinishToken(ZenItem& value) {
  SetItemPosition(value);
  if (recording_) RecordToken(ExprOpCode::kToken);
}

void ZenLexer::RecordToken(ExprOpCode code) {
  ExprOp op{code};
  op.a = scanning_register_;
  op.payload = recording_->AddToken(holders_[scanning_register_]);
  Run(op);
}

bool ZenLexer::CompileRegexpLiteral(ZenItem& value, const char* literal, int length) {
  try {
    value.SetRegexpText(literal, length, true);
    return true;
  } catch (GFatalExc* raised) {
    const refptr<GErrMsg> error = raised->GetError();
    delete raised;
    SetError(error.get(), -1, -1);
    value.SetRegexpText("", 0, false);
    return false;
  }
}

void ZenLexer::EvaluateTimed(ExpressionLog& log) {
  const auto start = std::chrono::steady_clock::now();
  Evaluate();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  log.LogExpression(GStr(text_.data()), took.count());
}

void ZenLexer::EvaluateNew(ParseCache* cache) {
  program_ = ProgramRef();
  parked_ = nullptr;
  own_text_.assign(text_.data());
  if (own_text_.size() > ParseCache::kLongestText) cache = nullptr;
  text_ = own_text_;
  if (!cache) {
    RunParser();
    return;
  }
  program_ = ProgramRef::New(own_text_);
  Record(*program_);
  cache->Insert(program_);
  Replay(*program_);
}

void ZenLexer::Record(ExprProgram& program) {
  recording_ = &program;
  RunParser();
  recording_ = nullptr;
  program.SetRegisterCount(static_cast<int>(holders_.size()));
  program.Finish();
  Reset();
}

void ZenLexer::CopyConstant(ZenItem& token, const ZenItem& prototype) {
  const ZenItemData* value = prototype.GetValue();
  const int type = value ? value->GetType() : ZEN_UNDEF;
  // A number or bool is set (the register may keep it in itself); a setter
  // gives what a copy of the value would: no span, no text, no mark.
  if (type == ZEN_NUMBER && !value->IsEncoded()) {
    token.SetNumber(value->GetNumberValue(), value->GetPrecision());
  } else if (type == ZEN_BOOL && !value->IsEncoded()) {
    token.SetBool(value->GetBoolValue());
  } else {
    token.ShareValue(value ? new ZenItemData(*value) : nullptr);
  }
  token.SetName(prototype.HasName() ? &prototype.GetName() : nullptr);
}

void ZenLexer::ReplayInFull(ExprProgram& program) {
  const std::vector<ExprOp>& ops = program.GetOps();
  parked_ = nullptr;
  holders_.assign(program.GetRegisterCount(), nullptr);
  replaying_ = true;
  replayed_ = &program;
  struct EndReplay {
    ZenLexer& lexer;
    ~EndReplay() {
      lexer.replaying_ = false;
      lexer.replayed_ = nullptr;
    }
  } end{*this};
  for (size_t i = 0; i < ops.size(); ++i) {
    const ExprOp& op = ops[i];
    token_start_ = op.token_start;
    token_end_ = op.token_end;
    // Counted from the last error reported, as the scanner's count is.
    line_count_ = op.line_count - line_base_;
    replay_strictness_ = op.strictness;
    switch (op.code) {
      case ExprOpCode::kToken: {
        holders_[op.a] = FreshHolder();
        ZenItem& token = *holders_[op.a];
        const ZenItem& prototype = program.GetToken(op.payload);
        // Constants get values of their own, copied without sharing the
        // prototype's first; a name read only for its name and span may keep
        // the prototype's (see ExprProgram::Finish).
        if (op.operation == 0) {
          CopyConstant(token, prototype);
        } else {
          token = prototype;
        }
        SetItemPosition(token);
        break;
      }
      case ExprOpCode::kRegexpToken: {
        holders_[op.a] = FreshHolder();
        ZenItem& value = *holders_[op.a];
        const bool compiled = CompileRegexpLiteral(value, program.GetToken(op.payload).GetString(), -1);
        SetItemPosition(value);
        if (compiled) program.KeepCompiledRegexp(i, value);
        break;
      }
      case ExprOpCode::kSyntaxError:
        ParseError(program.GetMessage(op.payload).c_str());
        break;
      default:
        if (!Execute(op)) return;
    }
  }
}
