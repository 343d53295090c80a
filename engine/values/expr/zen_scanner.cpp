// The expression scanner: the longest match at the read position, and
// between matches of equal length the rule that comes first (operators,
// then the keywords and cast words, then names, numbers, strings, comments,
// regexp literals, blanks, and any other single byte).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/values/expr/zen_lexer.h"
#include "engine/values/expr/zen_tokens.h"
#include "engine/values/numbers/number_text.h"

namespace {

// The byte classes the scanner asks about, one table lookup each.
enum CharClass : uint8_t { kLetter = 1, kDigit = 2, kHexLetter = 4, kBlank = 8, kQuote = 16 };
constexpr std::array<uint8_t, 256> kCharClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kLetter;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] = kLetter;
  // Names also take '_' and the Latin-1 letters \xC4 \xC5 \xD6 \xE4 \xE5 \xF6.
  for (int c : {int{'_'}, 0xC4, 0xC5, 0xD6, 0xE4, 0xE5, 0xF6}) classes[c] = kLetter;
  for (int c = '0'; c <= '9'; ++c) classes[c] = kDigit;
  for (int c = 'A'; c <= 'F'; ++c) classes[c] |= kHexLetter;
  for (int c = 'a'; c <= 'f'; ++c) classes[c] |= kHexLetter;
  for (int c = 9; c <= 13; ++c) classes[c] = kBlank;
  classes[' '] = kBlank;
  classes['"'] = classes['\''] = kQuote;
  return classes;
}();

bool Is(unsigned char c, uint8_t classes) { return (kCharClasses[c] & classes) != 0; }
bool IsLetter(unsigned char c) { return Is(c, kLetter); }
bool IsDigit(unsigned char c) { return Is(c, kDigit); }
bool IsHexDigit(unsigned char c) { return Is(c, kDigit | kHexLetter); }
bool IsBlank(unsigned char c) { return Is(c, kBlank); }
bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The words that are whole tokens by themselves, as written: the operator
// words, the constant words and the cast words (the three sets are apart).
// CONSTANT words carry their value.
enum ConstantWord { kTrue, kFalse, kUndef, kNoConstant };
struct Keyword {
  std::string_view word;
  int token;
  ConstantWord constant = kNoConstant;
};
constexpr Keyword kKeywords[] = {
    {"AND", AND},         {"and", AND},          {"OR", OR},           {"or", OR},
    {"NOT", NOT},         {"not", NOT},          {"TRUE", CONSTANT, kTrue}, {"true", CONSTANT, kTrue},
    {"FALSE", CONSTANT, kFalse}, {"false", CONSTANT, kFalse}, {"NULL", CONSTANT, kUndef},
    {"UNDEF", CONSTANT, kUndef}, {"null", CONSTANT, kUndef},  {"undef", CONSTANT, kUndef},
    {"bool", CAST},       {"num", CAST},         {"number", CAST},     {"int", CAST},
    {"date", CAST},       {"time", CAST},        {"datetime", CAST},   {"string", CAST},
    {"list", CAST},       {"hash", CAST},        {"regex", CAST},      {"regexp", CAST},
    {"binary", CAST},     {"none", CAST},        {"html", CAST},       {"url", CAST},
    {"sql", CAST},        {"rtf", CAST},         {"quote", CAST},      {"strict", CAST},
    {"nonstrict", CAST},  {"notstrict", CAST},   {"nostrict", CAST}};
constexpr size_t kLongestKeyword = 9;

// The keywords ordered by length, and where each length starts.
struct KeywordsByLength {
  std::array<Keyword, std::size(kKeywords)> keywords{};
  std::array<size_t, kLongestKeyword + 2> start{};
};
constexpr KeywordsByLength kByLength = [] {
  KeywordsByLength by_length;
  size_t next = 0;
  for (size_t length = 0; length <= kLongestKeyword; ++length) {
    by_length.start[length] = next;
    for (const Keyword& keyword : kKeywords) {
      if (keyword.word.size() == length) by_length.keywords[next++] = keyword;
    }
  }
  by_length.start[kLongestKeyword + 1] = next;
  return by_length;
}();
static_assert(kByLength.start[kLongestKeyword + 1] == std::size(kKeywords), "every keyword is at most kLongestKeyword");

// The keyword `word` is, or null.
const Keyword* FindKeyword(std::string_view word) {
  if (word.size() > kLongestKeyword) return nullptr;
  for (size_t i = kByLength.start[word.size()]; i < kByLength.start[word.size() + 1]; ++i) {
    const Keyword& keyword = kByLength.keywords[i];
    if (keyword.word[0] == word[0] && std::memcmp(keyword.word.data(), word.data(), word.size()) == 0) {
      return &keyword;
    }
  }
  return nullptr;
}

// Length of letter (letter | digit)* at `text` (0 without a leading letter).
size_t NameLength(const char* text) {
  if (!IsLetter(static_cast<unsigned char>(*text))) return 0;
  size_t length = 1;
  while (Is(static_cast<unsigned char>(text[length]), kLetter | kDigit)) ++length;
  return length;
}

// Length of a quoted item run up to and including the closing `quote`, from
// just after the opening one: 0 when the text ends first or a backslash
// stands before a line feed or the end.
size_t QuotedLength(const char* text, char quote) {
  size_t i = 0;
  while (text[i] != quote) {
    if (text[i] == '\0') return 0;
    if (text[i] == '\\') {
      if (text[i + 1] == '\n' || text[i + 1] == '\0') return 0;
      ++i;
    }
    ++i;
  }
  return i + 1;
}

// Decimal digits that always fit a double's 53 bits exactly, and the powers
// of ten (exact doubles) a constant of that many digits may be divided by.
constexpr size_t kMostExactDigits = 15;
constexpr double kPowersOfTen[kMostExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// "0x" and at most 16 hex digits fit 64 bits.
constexpr size_t kLongestHexConstant = 18;

}  // namespace

inline bool ZenLexer::AtNextToken() {
  if (!buffer_filled_) FillBuffer();
  // Most tokens follow the last directly: only a blank or a '/' may start
  // something to skip.
  const unsigned char next = static_cast<unsigned char>(buffer_[scan_]);
  if (next == ' ') {
    // The one blank between two tokens, the most common of all.
    const unsigned char after = static_cast<unsigned char>(buffer_[scan_ + 1]);
    if (!IsBlank(after) && after != '/') {
      AdvanceColumn(1, false);
      ++scan_;
      return after != '\0';
    }
  }
  return next != '\0' && ((!IsBlank(next) && next != '/') || SkipIgnored());
}

inline bool ZenLexer::CarriesValue() const {
  const unsigned char c = static_cast<unsigned char>(buffer_[scan_]);
  if (Is(c, kLetter | kDigit | kQuote)) return true;
  const char next = buffer_[scan_ + 1];
  return (c == '.' && IsDigit(static_cast<unsigned char>(next))) || (c == '~' && next == '/');
}

int ZenLexer::yylex(ZenItem* value) {
  if (!AtNextToken()) return EndToken(value);
  return CarriesValue() ? ScanValueToken(value) : ScanOperator(value);
}

int ZenLexer::NextToken(int* reg) {
  if (holders_.empty()) pending_spans_.clear();  // the parse's first token
  *reg = scanning_register_ = static_cast<int>(holders_.size());
  const bool more = AtNextToken();
  const bool with_value = more && CarriesValue();
  // Most operators' and the end's holders are never read: their spans wait
  // for a reader instead. While compiling, every token is recorded with its
  // holder.
  if (!with_value && !recording_) {
    holders_.emplace_back();
    const int code = more ? ScanOperator(nullptr) : EndToken(nullptr);
    pending_spans_.push_back({*reg, token_start_, token_end_, line_count_});
    return code;
  }
  holders_.push_back(FreshHolder());
  ZenItem* value = holders_.back().get();
  return !more ? EndToken(value) : with_value ? ScanValueToken(value) : ScanOperator(value);
}

int ZenLexer::EndToken(ZenItem* value) {
  token_start_ = token_end_;
  if (value) {
    value->SetUndef();
    FinishToken(*value);
  }
  return kTokenEnd;
}

void ZenLexer::FillBuffer() {
  buffer_filled_ = true;
  // The pieces go straight into the buffer, which the text's size bounds.
  buffer_.resize(text_.size() - std::min(read_position_, text_.size()));
  size_t filled = 0;
  for (int count; filled < buffer_.size() && (count = LexerInput(buffer_.data() + filled, kInputPiece)) > 0;) {
    filled += count;
  }
  buffer_.resize(filled);
  scan_ = 0;
}

bool ZenLexer::SkipIgnored() {
  while (true) {
    const char* at = buffer_.c_str() + scan_;
    size_t length = 0;
    bool line_feeds = true;
    if (IsBlank(static_cast<unsigned char>(*at))) {
      line_feeds = false;
      for (; IsBlank(static_cast<unsigned char>(at[length])); ++length) line_feeds |= at[length] == '\n';
    } else if (at[0] == '/' && at[1] == '/') {
      length = 2;
      while (at[length] != '\n' && at[length] != '\0') ++length;
    } else if (at[0] == '/' && at[1] == '*') {
      // A '*' always takes the next byte with it; unterminated, it is no comment.
      size_t i = 2;
      while (at[i] != '\0' && !(at[i] == '*' && at[i + 1] == '/')) i += at[i] == '*' && at[i + 1] != '\0' ? 2 : 1;
      if (at[i] == '\0') return true;
      length = i + 2;
    } else {
      return *at != '\0';
    }
    AdvanceColumn(static_cast<int>(length), line_feeds);
    scan_ += length;
  }
}

int ZenLexer::ScanValueToken(ZenItem* value) {
  const unsigned char c = static_cast<unsigned char>(buffer_[scan_]);
  if (IsLetter(c)) return ScanWord(value);
  if (Is(c, kQuote)) return ScanString(value);
  if (c == '~') return ScanRegexp(value);
  return ScanNumber(value);
}

int ZenLexer::SpanToken(int code, int length, ZenItem* value) {
  AdvanceColumn(length, false);
  scan_ += length;
  if (value) {
    value->SetUndef();
    FinishToken(*value);
  }
  return code;
}

int ZenLexer::ScanWord(ZenItem* value) {
  const char* at = buffer_.c_str() + scan_;
  size_t length = NameLength(at);
  // One "::" followed by a name qualifies it with a scope, whatever the first part.
  const bool qualified = at[length] == ':' && at[length + 1] == ':' && NameLength(at + length + 2) > 0;
  if (qualified) length += 2 + NameLength(at + length + 2);
  const std::string_view word(at, length);
  AdvanceColumn(static_cast<int>(length), false);
  scan_ += length;
  const Keyword* keyword = qualified ? nullptr : FindKeyword(word);
  if (keyword && keyword->token != CAST) {
    switch (keyword->constant) {
      case kTrue: value->SetBool(true); break;
      case kFalse: value->SetBool(false); break;
      case kUndef:
      case kNoConstant: value->SetUndef(); break;
    }
    FinishToken(*value);
    return keyword->token;
  }
  value->SetIdentifier(std::string_view());
  value->SetName(&names_.Lower(word));
  FinishToken(*value);
  return keyword ? CAST : IDENTIFIER;
}

int ZenLexer::ScanNumber(ZenItem* value) {
  const char* at = buffer_.c_str() + scan_;
  if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && IsHexDigit(static_cast<unsigned char>(at[2]))) {
    size_t length = 2;
    uint64_t number = 0;
    while (IsHexDigit(static_cast<unsigned char>(at[length]))) {
      const char digit = at[length++];
      number = number * 16 + (IsDigit(digit) ? digit - '0' : (digit | 0x20) - 'a' + 10);
    }
    AdvanceColumn(static_cast<int>(length), false);
    scan_ += length;
    value->SetNumber(length <= kLongestHexConstant ? static_cast<double>(number) : 0.0, 0);
    FinishToken(*value);
    if (length > kLongestHexConstant) LexerError("Invalid hex constant (exceeds 64 bits)");
    return CONSTANT;
  }
  // The digits as one integer while they fit a double exactly: the value is
  // then that integer divided by a power of ten, one correctly rounded step
  // that gives the double ReadDecimal gives.
  size_t length = 0;
  uint64_t digits = 0;
  for (; IsDigit(static_cast<unsigned char>(at[length])); ++length) digits = digits * 10 + (at[length] - '0');
  int precision = 0;
  if (at[length] == '.' && IsDigit(static_cast<unsigned char>(at[length + 1]))) {
    ++length;
    for (; IsDigit(static_cast<unsigned char>(at[length])); ++length, ++precision) {
      digits = digits * 10 + (at[length] - '0');
    }
  }
  const size_t digit_count = precision > 0 ? length - 1 : length;
  AdvanceColumn(static_cast<int>(length), false);
  scan_ += length;
  const double number = digit_count <= kMostExactDigits
                            ? static_cast<double>(digits) / kPowersOfTen[precision]
                            : ReadDecimal(std::string_view(at, length));
  value->SetNumber(number, precision);
  FinishToken(*value);
  return CONSTANT;
}

int ZenLexer::ScanString(ZenItem* value) {
  const char* at = buffer_.c_str() + scan_;
  const size_t inner = QuotedLength(at + 1, at[0]);
  if (inner == 0) return SpanToken(static_cast<unsigned char>(at[0]), 1, value);
  AdvanceColumn(static_cast<int>(inner + 1), true);
  scan_ += inner + 1;
  value->SetString(at + 1, static_cast<int>(inner - 1), true);
  FinishToken(*value);
  return CONSTANT;
}

int ZenLexer::ScanRegexp(ZenItem* value) {
  const char* at = buffer_.c_str() + scan_;
  // "~/" pattern "/" flags, the pattern at least one byte.
  const size_t pattern = at[2] == '/' ? 0 : QuotedLength(at + 2, '/');
  if (pattern == 0) return SpanToken('~', 1, value);
  size_t length = 2 + pattern;
  while (IsAsciiLetter(static_cast<unsigned char>(at[length]))) ++length;
  AdvanceColumn(static_cast<int>(length), true);
  scan_ += length;
  if (recording_) {
    // The literal's text; its first replay compiles it (expr_program.h).
    value->SetString(at + 1, static_cast<int>(length - 1));
    SetItemPosition(*value);
    RecordToken(ExprOpCode::kRegexpToken);
    return CONSTANT;
  }
  CompileRegexpLiteral(*value, at + 1, static_cast<int>(length - 1));
  FinishToken(*value);
  return CONSTANT;
}

int ZenLexer::ScanOperator(ZenItem* value) {
  const char* at = buffer_.c_str() + scan_;
  // The text ends at its NUL: nothing is read beyond it.
  const char c = at[0], n = at[1], m = n != '\0' ? at[2] : '\0';
  switch (c) {
    case '>':
      if (n == '>') return m == '=' ? SpanToken(RSH_ASSIGN, 3, value) : SpanToken(RSH, 2, value);
      return n == '=' ? SpanToken(GE, 2, value) : SpanToken(GT, 1, value);
    case '<':
      if (n == '<') return m == '=' ? SpanToken(LSH_ASSIGN, 3, value) : SpanToken(LSH, 2, value);
      return n == '=' ? SpanToken(LE, 2, value) : SpanToken(LT, 1, value);
    case '+':
      if (n == '=') return SpanToken(ADD_ASSIGN, 2, value);
      return n == '+' ? SpanToken(INCR, 2, value) : SpanToken('+', 1, value);
    case '-':
      if (n == '=') return SpanToken(SUB_ASSIGN, 2, value);
      return n == '-' ? SpanToken(DECR, 2, value) : SpanToken('-', 1, value);
    case '*':
      return n == '=' ? SpanToken(MUL_ASSIGN, 2, value) : SpanToken('*', 1, value);
    case '/':
      return n == '=' ? SpanToken(DIV_ASSIGN, 2, value) : SpanToken('/', 1, value);
    case '%':
      return n == '=' ? SpanToken(MOD_ASSIGN, 2, value) : SpanToken('%', 1, value);
    case '^':
      return n == '=' ? SpanToken(XOR_ASSIGN, 2, value) : SpanToken('^', 1, value);
    case '&':
      if (n == '&') return m == '=' ? SpanToken(BOOL_AND_ASSIGN, 3, value) : SpanToken(AND, 2, value);
      return n == '=' ? SpanToken(AND_ASSIGN, 2, value) : SpanToken('&', 1, value);
    case '|':
      if (n == '|') return m == '=' ? SpanToken(BOOL_OR_ASSIGN, 3, value) : SpanToken(OR, 2, value);
      return n == '=' ? SpanToken(OR_ASSIGN, 2, value) : SpanToken('|', 1, value);
    case '!':
      return n == '=' ? SpanToken(NE, 2, value) : SpanToken(NOT, 1, value);
    case '=':
      if (n == '=') return SpanToken(EQ, 2, value);
      return n == '>' ? SpanToken(NAMES, 2, value) : SpanToken('=', 1, value);
    default:
      return SpanToken(static_cast<unsigned char>(c), 1, value);
  }
}
