// Narrow text to UTF-16 and back: ansi2wide, wide2ansi, utf82wide,
// wide2utf8 and wide2html.
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/foundation/codecs/codepage_text.h"
#include "engine/funcs/charsets/charset_handlers.h"
#include "engine/funcs/charsets/code_page_argument.h"
#include "platform/base/last_error.h"
#include "platform/text/codepage.h"

namespace charsets {
namespace {

constexpr const char* kToWide = "MultiByteToWideChar";
constexpr const char* kFromWide = "WideCharToMultiByte";

void SetWide(ZenItem& result, std::u16string_view units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  result.SetBinary(bytes.data(), static_cast<int>(bytes.size()));
}

// The units of a wide binary; an odd last byte is ignored.
std::u16string UnitsOf(const ZenItem& wide) {
  const unsigned char* bytes = wide.GetBinaryData();
  std::u16string units(static_cast<size_t>(wide.GetBinaryLength() / 2), u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return units;
}

bool NarrowToWide(ZenItem& result, const char* text, uint32_t code_page) {
  std::u16string units;
  if (*text && !platform::CodePageToUtf16(text, code_page, units)) ThrowCodePageError(kToWide);
  SetWide(result, units);
  return true;
}

// One byte holds no unit: converting nothing from a non-empty binary is the
// invalid call the platform refuses. An empty binary converts to "" even for
// a code page the system lacks, as nothing is asked of the converter.
bool WideToNarrow(ZenItem& result, const ZenItem& wide, uint32_t code_page) {
  if (wide.GetBinaryLength() == 1) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    ThrowCodePageError(kFromWide);
  }
  const std::u16string units = UnitsOf(wide);
  std::string text;
  if (!units.empty() && !platform::Utf16ToCodePage(units, code_page, text)) ThrowCodePageError(kFromWide);
  result.SetString(text.data(), static_cast<int>(text.size()));
  return true;
}

}  // namespace

bool AnsiToWide(ZenItem& result, const PositionalArguments& arguments) {
  return NarrowToWide(result, arguments[0].GetString(), CodePageArgument(arguments, 1));
}

bool WideToAnsi(ZenItem& result, const PositionalArguments& arguments) {
  return WideToNarrow(result, arguments[0], CodePageArgument(arguments, 1));
}

bool Utf8ToWide(ZenItem& result, const PositionalArguments& arguments) {
  return NarrowToWide(result, arguments[0].GetString(), platform::kCodePageUtf8);
}

bool WideToUtf8(ZenItem& result, const PositionalArguments& arguments) {
  return WideToNarrow(result, arguments[0], platform::kCodePageUtf8);
}

// Each unit by itself (a surrogate pair gives two references), the five
// markup characters escaped, printable ASCII and DEL as they are. Marked
// encoded, so the page writes it unchanged.
bool WideToHtml(ZenItem& result, const PositionalArguments& arguments) {
  std::string html;
  for (char16_t unit : UnitsOf(arguments[0])) {
    switch (unit) {
      case u'\'': html += "&#39;"; break;
      case u'"': html += "&#34;"; break;
      case u'&': html += "&amp;"; break;
      case u'<': html += "&lt;"; break;
      case u'>': html += "&gt;"; break;
      default:
        if (unit < 32 || unit > 127) {
          char reference[16];
          html.append(reference, std::snprintf(reference, sizeof reference, "&#%d;", static_cast<int>(unit)));
        } else {
          html.push_back(static_cast<char>(unit));
        }
    }
  }
  result.SetString(html.data(), static_cast<int>(html.size()));
  result.Encode(ZEN_ENCODE_NONE);
  return true;
}

}  // namespace charsets
