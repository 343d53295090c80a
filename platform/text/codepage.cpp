#include "platform/text/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/last_error.h"

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// 0x80..0x9F of Windows-1252; the rest of the code page equals Latin-1. The
// five bytes without a character map to the C1 control of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsSystemPage(uint32_t code_page) { return code_page == kSystemCodePage || code_page == kCodePage1252; }

// Decodes one UTF-8 sequence at text[i]; advances i. Overlong forms, surrogates
// and truncated sequences decode as U+FFFD, consuming the bytes that were valid
// as a prefix (at least one): the Unicode "maximal subpart" practice.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  int extra;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size()) return kReplacement;
    unsigned char next = byte(i);
    // The second byte's range excludes overlong forms, surrogates and values
    // beyond U+10FFFF, so such a lead byte is replaced alone.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (k == 0) {
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (next < low || next > high) return kReplacement;
    cp = (cp << 6) | (next & 0x3F);
    ++i;
  }
  return cp;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Iterates code points of UTF-16 text; unpaired surrogates give U+FFFD.
template <typename Fn>
void ForEachCodePoint(std::u16string_view text, Fn fn) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      fn(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      fn(kReplacement);
    } else {
      fn(unit);
    }
  }
}

// iconv's name for a Windows code page number, or null when we know none.
bool IconvName(uint32_t code_page, char* name, size_t size) {
  if (code_page == kOemCodePageSelector) code_page = kOemCodePage;
  if (code_page >= 28591 && code_page <= 28605) {
    std::snprintf(name, size, "ISO-8859-%u", code_page - 28590);
  } else if (code_page == 20127) {
    std::snprintf(name, size, "ASCII");
  } else if (code_page == 20866) {
    std::snprintf(name, size, "KOI8-R");
  } else if (code_page == 21866) {
    std::snprintf(name, size, "KOI8-U");
  } else if (code_page == 936) {
    std::snprintf(name, size, "GBK");
  } else if (code_page == 950) {
    std::snprintf(name, size, "BIG5");
  } else if (code_page == 437 || code_page == 850 || code_page == 852 || code_page == 866 ||
             code_page == 874 || code_page == 932 || code_page == 949 ||
             (code_page >= 1250 && code_page <= 1258)) {
    std::snprintf(name, size, "CP%u", code_page);
  } else {
    return false;
  }
  return true;
}

// One iconv conversion; invalid or unconvertible input becomes `replacement`.
class Converter {
 public:
  Converter(const char* from, const char* to) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `input`, appending to `out`. On a sequence iconv cannot take, the
  // replacement is written and `skip` bytes (at most what is left) are passed.
  void Convert(std::string_view input, std::string& out, std::string_view replacement, size_t skip) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    char buffer[4096];
    while (in_left > 0) {
      char* dst = buffer;
      size_t dst_left = sizeof buffer;
      size_t rc = iconv(cd_, &in, &in_left, &dst, &dst_left);
      out.append(buffer, dst - buffer);
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
        out.append(replacement);
        size_t n = in_left < skip ? in_left : skip;
        in += n;
        in_left -= n;
      }
    }
  }

 private:
  iconv_t cd_;
};

}  // namespace

char16_t Cp1252ToUnicode(unsigned char byte) noexcept {
  return (byte >= 0x80 && byte <= 0x9F) ? kCp1252High[byte - 0x80] : byte;
}

char UnicodeToCp1252(char32_t ch) noexcept {
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<char>(ch);
  for (int k = 0; k < 32; ++k) {
    if (kCp1252High[k] == ch) return static_cast<char>(0x80 + k);
  }
  return '?';
}

bool IsValidUtf8(std::string_view text) noexcept {
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    // A replacement character written as such is text like any other.
    if (DecodeUtf8(text, i) == kReplacement && text.substr(start, i - start) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool CodePageToUtf16(std::string_view text, uint32_t code_page, std::u16string& out) {
  out.clear();
  if (IsSystemPage(code_page)) {
    out.reserve(text.size());
    for (unsigned char c : text) out.push_back(Cp1252ToUnicode(c));
    return true;
  }
  if (code_page == kCodePageUtf8) {
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) AppendUtf16(out, DecodeUtf8(text, i));
    return true;
  }
  char name[32];
  if (!IconvName(code_page, name, sizeof name)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  Converter converter(name, "UTF-8");
  if (!converter.ok()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::string utf8;
  converter.Convert(text, utf8, "\xEF\xBF\xBD", 1);
  return CodePageToUtf16(utf8, kCodePageUtf8, out);
}

bool Utf16ToCodePage(std::u16string_view text, uint32_t code_page, std::string& out) {
  out.clear();
  if (IsSystemPage(code_page)) {
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t cp) { out.push_back(UnicodeToCp1252(cp)); });
    return true;
  }
  if (code_page == kCodePageUtf8) {
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t cp) { AppendUtf8(out, cp); });
    return true;
  }
  char name[32];
  if (!IconvName(code_page, name, sizeof name)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  Converter converter("UTF-8", name);
  if (!converter.ok()) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::string utf8;
  Utf16ToCodePage(text, kCodePageUtf8, utf8);
  // Character by character, so that one the target lacks becomes one '?'.
  for (size_t i = 0; i < utf8.size();) {
    size_t start = i;
    DecodeUtf8(utf8, i);
    converter.Convert(std::string_view(utf8).substr(start, i - start), out, "?", i - start);
  }
  return true;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) AppendUtf8(out, Cp1252ToUnicode(c));
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(UnicodeToCp1252(DecodeUtf8(text, i)));
  return out;
}

}  // namespace platform
