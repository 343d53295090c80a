#include "engine/values/expand/reference_expansion.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/values/access/access_support.h"
#include "engine/values/expand/reference_walk.h"
#include "engine/values/expr/expression_log.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/numbers/number_text.h"
#include "engine/values/scopes/scope_stack.h"

namespace {

// How one reference is written and how its errors are raised.
struct Way {
  int quoting;
  bool warn;
  bool function_errors;  // GFuncExc with the part's location, else GFatalExc
};

GStr Location() {
  const ThreadErrorState* state = CurrentThreadErrorState();
  return state ? state->GetLocation(false) : GStr();
}

[[noreturn]] void Raise(const refptr<GErrMsg>& error, const Way& way) {
  if (!way.function_errors) throw new GFatalExc(error.get());
  ValuesThread* thread = CurrentValuesThread();
  if (thread && thread->GetPagePart()) error->SetAttr("location", Location(), true);
  throw new GFuncExc(error.get());
}

[[noreturn]] void RaiseCoded(int number, const char* attribute, const GStr& text, const Way& way) {
  const refptr<GErrMsg> error = new GErrMsg('S', number);
  error->SetAttr(attribute, text.c_str());
  Raise(error, way);
}

bool HasPlainTextForm(int type) {
  return type == ZEN_UNDEF || type == ZEN_NUMBER || type == ZEN_STRING || type == ZEN_DATETIME || type == ZEN_BINARY;
}

bool NeedsEncoding(const ZenItemData* data, const Way& way) {
  return way.quoting != 0 && !(data && data->IsEncoded());
}

// Whether Write encodes the holder itself (HTML is written escaped instead).
bool EncodesInPlace(const ZenItemData* data, const Way& way) {
  return NeedsEncoding(data, way) && way.quoting != ZEN_ENCODE_HTML;
}

// Writes the value's text; changes the holder only where EncodesInPlace.
void Write(GStr& out, ZenItem& value, const Way& way) {
  const ZenItemData* data = value.GetValue();
  const bool encode = NeedsEncoding(data, way);
  if (encode && way.quoting == ZEN_ENCODE_HTML) {
    // What Encode would give, written straight into the output: the value
    // itself is not kept (and once encoded, it is a text: no warning).
    char scratch[kNumberTextSize];
    AppendHtmlEscaped(out, data ? data->ReadText(scratch) : std::string_view());
    return;
  }
  if (encode) value.Encode(way.quoting);
  if (way.warn && value.GetValue() && !HasPlainTextForm(value.GetType())) {
    TraceLine("WARNING: Expression evaluated to %s at %s", value.GetTypeName(), Location().c_str());
  }
  if (encode) {
    out += value.GetString();
    return;
  }
  // A number's text is written without being kept in the value, which is
  // mostly gone after this.
  char scratch[kNumberTextSize];
  const std::string_view text = data ? data->ReadText(scratch) : std::string_view();
  if (!text.empty()) out.Append(text.data(), static_cast<int>(text.size()));
}

void Evaluate(GStr& out, const char* expression, const Way& way) {
  PooledLexer lexer;  // deleted, not reused, when the parse raises
  lexer->Parse(expression);
  if (lexer->GetError()) Raise(lexer->GetError(), way);
  // Written from the driver's own result: nothing evaluates with this
  // driver before it is given back.
  Write(out, lexer->GetResult(), way);
}

// Whether `text` is one of the parser's lower-case words that name no
// variable (operators and constants): "and", "or", "not", "true", "false",
// "null", "undef". Chosen by length first: every reference asks.
bool IsKeyword(std::string_view text) {
  switch (text.size()) {
    case 2:
      return text == "or";
    case 3:
      return text == "and" || text == "not";
    case 4:
      return text == "true" || text == "null";
    case 5:
      return text == "false" || text == "undef";
    default:
      return false;
  }
}

// Whether the parser reads `text` as one variable name and nothing else: a
// word of lower-case ASCII letters, digits and '_' that starts with no digit
// and is no keyword (a cast word alone reads as a variable too).
constexpr std::array<bool, 256> kNameCharacters = [] {
  std::array<bool, 256> table{};
  for (char c = 'a'; c <= 'z'; ++c) table[static_cast<unsigned char>(c)] = true;
  for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = true;
  table['_'] = true;
  return table;
}();

bool IsPlainName(std::string_view text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  for (const char c : text) {
    if (!kNameCharacters[static_cast<unsigned char>(c)]) return false;
  }
  return !IsKeyword(text);
}

// A reference that is one plain variable name, read where the parser's
// lookup would find it without resolving: the innermost scope's own variable
// with a value (ScopeStack::RefindWord). Writes what the parse would give
// (the value, its span set as the lookup sets it) and returns true; false,
// with nothing done, where the parse must run (another name, a variable
// found elsewhere or missing, no request, a timed expression log).
bool WriteNamedVariable(GStr& out, const GStr& name, const Way& way) {
  if (!IsPlainName(name.view())) return false;
  ExpressionLog* log = CurrentExpressionLog();
  if (log && log->IsTiming()) return false;
  ValuesRequest* request = zenop::CurrentRequest();
  if (!request) return false;
  VariableSlot slot;
  int checked_from = ScopeStack::kNoneChecked;
  ZenItem* found = request->GetScopeStack().RefindWord(name, slot, checked_from);
  ZenItemData* value = found ? found->GetValue() : nullptr;
  if (!value) return false;
  // The span of the name's token, as the lookup writes it on the value read.
  value->SetSource(0, name.GetLength(), 0);
  if (EncodesInPlace(value, way)) {
    ZenItem copy(*found);
    Write(out, copy, way);
  } else {
    Write(out, *found, way);
  }
  return true;
}

void WriteVariable(ValuesRequest& request, GStr& out, const char* name, const Way& way) {
  const refptr<ZenItem> found = request.GetScopeStack().GetVariable(name, -1);
  if (!found) RaiseCoded(27, "var", GStr(name), way);
  ZenItem value(*found);
  Write(out, value, way);
}

// A reference's text as the C string the parser takes: a short one (nearly
// every one) in place, so that expanding it allocates nothing, and at the
// same address each time, which the parse cache finds at once.
class ReferenceText {
 public:
  ReferenceText(const char* text, int length) {
    if (length < kShort) {
      std::memcpy(short_, text, static_cast<size_t>(length));
      short_[length] = '\0';
      text_ = short_;
    } else {
      long_ = GStr(text, length);
      text_ = long_.c_str();
    }
  }
  ReferenceText(const ReferenceText&) = delete;
  ReferenceText& operator=(const ReferenceText&) = delete;
  const char* c_str() const { return text_; }

 private:
  static constexpr int kShort = 128;
  char short_[kShort];
  GStr long_;
  const char* text_;
};

int Expand(ValuesRequest& request, GStr& out, const char* text, int length, const Way& way) {
  if (*text == '\0') return 0;
  if (length < 0) {
    length = ReferenceExtent(text);
    if (length < 0) RaiseCoded(3, "pair", GStr(text, 1), way);
    if (length == 0) return 0;
  }
  if (*text == '{' || *text == '[') {
    const ReferenceText inner(text + 1, std::max(length - 2, 0));
    if (*text == '[') {
      WriteVariable(request, out, inner.c_str(), way);
    } else {
      Evaluate(out, inner.c_str(), way);
    }
    return length;
  }
  Evaluate(out, ReferenceText(text, length).c_str(), way);
  return length;
}

int CountLines(const char* text, int length) { return static_cast<int>(std::count(text, text + length, '\n')); }

// Restores the thread's current line when expanding ends.
class LineGuard {
 public:
  LineGuard() : thread_(CurrentValuesThread()), saved_(thread_ ? thread_->GetLine() : -1) {}
  ~LineGuard() {
    if (thread_) thread_->SetLine(saved_);
  }
  LineGuard(const LineGuard&) = delete;
  LineGuard& operator=(const LineGuard&) = delete;

  void Set(int line) {
    if (thread_) thread_->SetLine(line);
  }

 private:
  ValuesThread* thread_;
  int32_t saved_;
};

}  // namespace

int ExpandReference(ValuesRequest& request, GStr& out, const char* text, int quoting, int length, bool warn) {
  return Expand(request, out, text, length, Way{quoting, warn, false});
}

bool ExpandCutName(GStr& out, char form, const GStr& expression, int quoting, bool warn) {
  return form != '\0' && form != '[' && WriteNamedVariable(out, expression, Way{quoting, warn, false});
}

void ExpandCutExpression(ValuesRequest& request, GStr& out, char form, const GStr& expression, int quoting,
                         bool warn) {
  const Way way{quoting, warn, false};
  if (form == '\0') return;
  if (form == '[') {
    WriteVariable(request, out, expression.c_str(), way);
  } else {
    Evaluate(out, expression.c_str(), way);
  }
}

void ExpandCutReference(ValuesRequest& request, GStr& out, char form, const GStr& expression, int quoting,
                        bool warn) {
  if (!ExpandCutName(out, form, expression, quoting, warn)) {
    ExpandCutExpression(request, out, form, expression, quoting, warn);
  }
}

GStr ExpandText(ValuesRequest& request, const GStr& text, int quoting, bool warn) {
  return WalkReferences(
      text, [&](GStr& out, const char* after) { return ExpandReference(request, out, after, quoting, -1, warn); },
      [](const char*, int) {});
}

int ExpandVariable(ValuesRequest& request, GStr& out, const char* text) {
  return Expand(request, out, text, -1, Way{0, false, true});
}

GStr ExpandVariables(ValuesRequest& request, const GStr& text) {
  LineGuard lines;
  int line = 1;
  lines.Set(line);
  return WalkReferences(
      text,
      [&](GStr& out, const char* after) {
        lines.Set(line);
        return ExpandVariable(request, out, after);
      },
      [&](const char* passed, int length) {
        line += CountLines(passed, length);
        lines.Set(line);
      });
}
