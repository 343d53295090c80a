#include "engine/values/expr/zen_lexer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/values/expr/expression_log.h"
#include "engine/values/expr/zen_parser.h"
#include "engine/values/host/values_thread.h"

namespace {

// The markers under which a missing variable is no error, and the one under
// which it always is.
constexpr const char* kLenientMarkers[] = {
    "func(exists)",      "func(defined)",  "func(first_defined_of)", "func(count_defined_of)", "func(is_set)",
    "func(first_set_of)", "func(count_set_of)", "(nostrict)", "(nonstrict)", "(notstrict)"};
constexpr const char* kStrictMarker = "(strict)";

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

ZenLexer::ZenLexer(const char* text) : result_(new ZenItem()) {
  if (text) text_ = text;
}

ZenLexer::~ZenLexer() = default;

void ZenLexer::Reset() {
  buffer_.clear();
  buffer_filled_ = false;
  scan_ = 0;
  token_start_ = token_end_ = line_count_ = 0;
  read_position_ = 0;
  error_ = nullptr;
  result_ = new ZenItem();
  markers_.clear();
  markers_.emplace_back();
  holders_.clear();
}

void ZenLexer::Parse(const char* text) {
  text_ = text ? text : "";
  Reset();
  // The stack's holders go with the parse, whatever its outcome.
  struct ReleaseHolders {
    std::vector<refptr<ZenItem>>& holders;
    ~ReleaseHolders() { holders.clear(); }
  } release{holders_};
  try {
    ExpressionLog* log = CurrentExpressionLog();
    if (log && log->IsTiming()) {
      const auto start = std::chrono::steady_clock::now();
      RunParser();
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      log->LogExpression(GStr(text_.c_str()), took.count());
      return;
    }
    try {
      RunParser();
    } catch (const std::exception& exception) {
      GLog::AppendError(GStr::Format("Caught std::exception '%s':\n\t%s\n\tin expression %s\n\tat %s",
                                     DemangledTypeName(typeid(exception)).c_str(), exception.what(),
                                     text_.c_str(), ScriptLocation().c_str()));
      throw;
    }
  } catch (GFatalExc* raised) {
    const refptr<GErrMsg>& error = raised->GetError();
    if (error && error->GetDebugInfo().Find("Expression:") < 0) {
      error->AddDebugInfo(GStr("Expression:\n") + text_.c_str() + "\n");
    }
    throw;
  }
}

int ZenLexer::LexerInput(char* buffer, int size) {
  if (size < 1) return 0;
  const int most = std::min(size, kInputPiece);
  int count = 0;
  while (count < most && read_position_ < text_.size() && text_[read_position_] != '\0') {
    buffer[count++] = text_[read_position_++];
  }
  return count;
}

void ZenLexer::LexerError(const char* message) { ParseError(message); }

void ZenLexer::ParseError(const char* message) {
  const refptr<GErrMsg> error = new GErrMsg('S', 4);
  error->SetAttr("errmsg", strcmp(message, kEndExpected) == 0 ? kEndExpectedText : message);
  SetError(error.get(), -1, -1);
}

void ZenLexer::SetError(GErrMsg* error, int start, int end) {
  const int length = static_cast<int>(strlen(text_.c_str()));
  if (start < 0) start = token_start_;
  if (end < 0) end = token_end_;
  // Spans may be stale or saturated: keep them inside the text.
  start = std::min(start, length);
  end = std::clamp(end, start, length);
  const char* text = text_.c_str();
  GStr highlighted = EscapedPart(text, start);
  highlighted += " <font color=\"red\"><b><u> ";
  highlighted += EscapedPart(text + start, end - start);
  highlighted += " </u></b></font> ";
  highlighted += EscapedPart(text + end, length - end);
  highlighted.Replace("&#10;", "\n");
  error->AddDebugInfo(GStr("Expression at ") + ScriptLocation() + ":\n" + highlighted + "\n");
  error_ = error;
  if (ValuesThread* thread = CurrentValuesThread()) thread->AddLine(line_count_);
  line_count_ = 0;
}

void ZenLexer::SetItemError(const ZenItem& holder) {
  refptr<GErrMsg> error = holder.GetError();
  if (!error) error = new GErrMsg('S', 4);
  SetError(error.get(), holder.GetSourceStart(), holder.GetSourceEnd());
}

void ZenLexer::AdvanceColumn(int length, bool count_lines) {
  token_start_ = token_end_;
  token_end_ += length;
  if (count_lines) {
    const auto from = buffer_.begin() + std::min<size_t>(token_start_, buffer_.size());
    const auto to = buffer_.begin() + std::min<size_t>(token_end_, buffer_.size());
    line_count_ += static_cast<int32_t>(std::count(from, to, '\n'));
  }
}

void ZenLexer::SetItemPosition(ZenItem& holder) const { holder.SetSource(token_start_, token_end_, line_count_); }

void ZenLexer::PushMarker(const GStr& text) { markers_.push_back(text); }

void ZenLexer::PopMarker() {
  if (!markers_.empty()) markers_.pop_back();
}

int ZenLexer::GetStrictness() const {
  for (auto marker = markers_.rbegin(); marker != markers_.rend(); ++marker) {
    for (const char* lenient : kLenientMarkers) {
      if (*marker == lenient) return -1;
    }
    if (*marker == kStrictMarker) return 1;
  }
  return 0;
}

std::string_view ZenLexer::GetTextAfterToken() const {
  return std::string_view(buffer_).substr(std::min<size_t>(token_end_, buffer_.size()));
}

int ZenLexer::RunParser() { return RunZenParser(*this); }

ZenItem* ZenLexer::NewHolder() {
  holders_.push_back(new ZenItem());
  return holders_.back().get();
}
