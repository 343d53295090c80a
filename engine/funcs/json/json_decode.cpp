// JSON text read into values: objects as lists of named elements, or as
// hashes in hash mode. Numbers follow the JSON grammar and are read without
// the locale; they keep as many decimals as the text writes after its point.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/foundation/codecs/codepage_text.h"
#include "engine/foundation/text/text_scanners.h"
#include "engine/funcs/json/json_handlers.h"
#include "engine/funcs/registry/coded_errors.h"
#include "engine/values/model/zen_list.h"
#include "platform/text/codepage.h"

namespace json {
namespace {

[[noreturn]] void Fail(const char* description) { RaiseCoded('S', 45, {{"description", GStr(description)}}); }

bool IsJsonSpace(char c) { return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escapes of a string's UTF-16 text: "\u" takes up to four hexadecimal
// digits, so the escaped halves of a surrogate pair join into their
// character; a backslash before a letter that names no escape is dropped with
// the letter.
std::u16string Unescaped(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char16_t letter = text[++i];
    switch (letter) {
      case u'"': case u'/': case u'\\': out += letter; break;
      case u'b': out += u'\b'; break;
      case u'f': out += u'\f'; break;
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u't': out += u'\t'; break;
      case u'u': {
        int digits = 0, unit = 0;
        for (int digit; digits < 4 && i + 1 < text.size() && (digit = HexValue(text[i + 1])) >= 0; ++digits, ++i)
          unit = unit * 16 + digit;
        if (digits > 0) out += static_cast<char16_t>(unit);
        break;
      }
      default: break;
    }
  }
  return out;
}

bool IsPlainAscii(std::string_view text) {
  for (const char c : text) {
    if (c == '\\' || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The decimal exponent of a number too large or too small for a double,
// roughly: above zero it overflows, below it underflows.
long Magnitude(std::string_view number) {
  size_t i = number[0] == '-' ? 1 : 0;
  long magnitude = 0;
  const size_t integer_start = i;
  while (i < number.size() && IsDigit(number[i])) ++i;
  const bool zero_integer = i - integer_start == 1 && number[integer_start] == '0';
  magnitude = static_cast<long>(i - integer_start) - 1;
  if (i < number.size() && number[i] == '.') {
    ++i;
    if (zero_integer) {
      while (i < number.size() && number[i] == '0') ++i, --magnitude;
      magnitude -= 1;
    }
    while (i < number.size() && IsDigit(number[i])) ++i;
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    // strtol saturates a huge exponent; held within a bound far beyond any
    // text's digits, it adds to them without overflow.
    constexpr long kBound = 1L << 40;
    magnitude += std::clamp(std::strtol(std::string(number.substr(i + 1)).c_str(), nullptr, 10), -kBound, kBound);
  }
  return magnitude;
}

class Parser {
 public:
  Parser(const char* text, bool hash_mode) : p_(text), hash_mode_(hash_mode) {}

  bool AtEnd() const { return *p_ == '\0'; }

  void Value(ZenItem& item, int depth) {
    SkipSpace();
    if (strncasecmp(p_, "null", 4) == 0) {
      item.SetUndef();
      p_ += 4;
    } else if (strncasecmp(p_, "true", 4) == 0) {
      item.SetBool(true);
      p_ += 4;
    } else if (strncasecmp(p_, "false", 5) == 0) {
      item.SetBool(false);
      p_ += 5;
    } else if (*p_ == '"') {
      std::string converted;
      const std::string_view text = String(converted);
      item.SetString(text.data(), static_cast<int>(text.size()));
    } else if (*p_ == '-' || IsDigit(*p_) || *p_ == '\0') {
      Number(item);
    } else if (*p_ == '{') {
      Object(item, depth + 1);
    } else if (*p_ == '[') {
      Array(item, depth + 1);
    } else {
      Fail("Unparseable value");
    }
    SkipSpace();
  }

 private:
  void SkipSpace() {
    while (IsJsonSpace(*p_)) ++p_;
  }

  static void CheckNesting(int depth) {
    if (depth > kMaxJsonNesting) Fail("Nesting too deep");
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  void Number(ZenItem& item) {
    const char* start = p_;
    const char* q = p_;
    if (*q == '-') ++q;
    if (*q == '0') {
      ++q;
    } else if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
    } else {
      Fail("Unparseable number");
    }
    const char* point = nullptr;
    if (*q == '.' && IsDigit(q[1])) {
      point = q++;
      while (IsDigit(*q)) ++q;
    }
    if ((*q == 'e' || *q == 'E') && (IsDigit(q[1]) || ((q[1] == '+' || q[1] == '-') && IsDigit(q[2])))) {
      q += 2;
      while (IsDigit(*q)) ++q;
    }
    // A number runs into no letter, digit or point: "012", "0x1F" and "1.e5"
    // are no JSON numbers.
    if (std::isalnum(static_cast<unsigned char>(*q)) || *q == '.') Fail("Unparseable number");
    double value = 0;
    const auto [end, error] = std::from_chars(start, q, value);
    if (error == std::errc::result_out_of_range) {
      if (Magnitude(std::string_view(start, static_cast<size_t>(q - start))) >= 0) Fail("Unparseable number");
      value = *start == '-' ? -0.0 : 0.0;
    } else if (error != std::errc() || end != q) {
      Fail("Unparseable number");
    }
    item.SetNumber(value, point ? static_cast<int>(q - point - 1) : 0);
    p_ = q;
  }

  // A string literal at p_ in double quotes, or in single quotes for an
  // object's key, as text of the system code page, cut at an escaped zero:
  // the literal's own characters in the document when they need no
  // conversion (most do not), else `converted`.
  std::string_view String(std::string& converted) {
    const int close = (*p_ == '"' || *p_ == '\'') ? FindClosing(p_) : -1;
    if (close <= 0) Fail("Unterminated string");
    const std::string_view raw(p_ + 1, static_cast<size_t>(close - 1));
    p_ += close + 1;
    if (IsPlainAscii(raw)) return raw;
    std::u16string wide;
    if (!platform::CodePageToUtf16(raw, platform::kCodePageUtf8, wide)) ThrowCodePageError("MultiByteToWideChar");
    if (!platform::Utf16ToCodePage(Unescaped(wide), platform::kSystemCodePage, converted))
      ThrowCodePageError("WideCharToMultiByte");
    const size_t zero = converted.find('\0');
    if (zero != std::string::npos) converted.resize(zero);
    return converted;
  }

  // An object's key as a name. The keys of a document repeat from record to
  // record: one text per distinct key, shared by every element it names,
  // saves an allocation per member (keys taken from the document itself
  // stay valid while it is parsed; converted ones are not kept).
  GStr KeyName() {
    std::string converted;
    const std::string_view key = String(converted);
    if (!converted.empty() || key.empty()) return GStr(key);
    const auto known = names_.find(key);
    if (known != names_.end()) return known->second;
    GStr name(key);
    if (names_.size() < kMaxSharedNames) names_.emplace(key, name);
    return name;
  }

  void Object(ZenItem& item, int depth) {
    CheckNesting(depth);
    ++p_;
    SkipSpace();
    if (hash_mode_) {
      item.SetHash();
    } else {
      item.SetList();
    }
    if (*p_ == '}') {
      ++p_;
      return;
    }
    for (;;) {
      const GStr key = KeyName();
      SkipSpace();
      if (*p_ != ':') Fail("Object name separator (colon) missing");
      ++p_;
      if (hash_mode_) {
        // The hash keeps the holder itself.
        const refptr<ZenItem> member = new ZenItem();
        Value(*member, depth);
        item.SetHashItem(member.get(), key.c_str());
      } else {
        ZenItem member;
        Value(member, depth);
        item.GetList()->Append(member.GetValue(), key);
      }
      const char c = *p_;
      if (c) ++p_;
      SkipSpace();
      if (c == '}') return;
      if (c != ',') Fail("Object item separator missing");
    }
  }

  void Array(ZenItem& item, int depth) {
    CheckNesting(depth);
    ++p_;
    SkipSpace();
    item.SetList();
    if (*p_ == ']') {
      ++p_;
      return;
    }
    for (;;) {
      ZenItem element;
      Value(element, depth);
      item.GetList()->Append(&element, nullptr);
      const char c = *p_;
      if (c) ++p_;
      if (c == ']') return;
      if (c != ',') Fail("Array item separator missing");
    }
  }

  // A document of distinct keys by the million shares none of them.
  static constexpr size_t kMaxSharedNames = 4096;

  const char* p_;
  const bool hash_mode_;
  std::unordered_map<std::string_view, GStr> names_;
};

}  // namespace

bool Decode(ZenItem& result, const PositionalArguments& arguments) {
  Parser parser(arguments[0].GetString(), arguments.Count() > 1 && arguments[1].GetBool());
  ZenItem value;
  parser.Value(value, 0);
  if (!parser.AtEnd()) Fail("Trailing garbage found");
  result.Reset();
  result.TakeFrom(value);
  return true;
}

}  // namespace json
