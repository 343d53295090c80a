// Narrow text to narrow text: ansi2utf8, utf82ansi, char2oem and oem2char.
#include <string>

#include "engine/foundation/codecs/codepage_text.h"
#include "engine/funcs/charsets/charset_handlers.h"
#include "engine/funcs/charsets/code_page_argument.h"
#include "platform/text/codepage.h"

namespace charsets {
namespace {

// The empty text gives an empty binary, not an empty string.
bool ConvertNarrow(ZenItem& result, const PositionalArguments& arguments,
                   GStr (*convert)(const GStr& text, uint32_t code_page)) {
  const GStr text = arguments[0].GetString();
  if (text.IsEmpty()) {
    result.SetBinary(nullptr, 0);
    return true;
  }
  const GStr converted = convert(text, CodePageArgument(arguments, 1));
  result.SetString(converted.c_str(), converted.GetLength());
  return true;
}

// Byte for byte between single-byte code pages, so the length stays.
bool ConvertSingleByte(ZenItem& result, const PositionalArguments& arguments, uint32_t from, uint32_t to) {
  std::u16string wide;
  std::string converted;
  if (!platform::CodePageToUtf16(arguments[0].GetString(), from, wide) ||
      !platform::Utf16ToCodePage(wide, to, converted)) {
    ThrowCodePageError("MultiByteToWideChar");
  }
  result.SetString(converted.data(), static_cast<int>(converted.size()));
  return true;
}

}  // namespace

bool AnsiToUtf8(ZenItem& result, const PositionalArguments& arguments) {
  return ConvertNarrow(result, arguments, CodePageToUtf8);
}

bool Utf8ToAnsi(ZenItem& result, const PositionalArguments& arguments) {
  return ConvertNarrow(result, arguments, Utf8ToCodePage);
}

bool CharToOem(ZenItem& result, const PositionalArguments& arguments) {
  return ConvertSingleByte(result, arguments, platform::kCodePage1252, platform::kOemCodePage);
}

bool OemToChar(ZenItem& result, const PositionalArguments& arguments) {
  return ConvertSingleByte(result, arguments, platform::kOemCodePage, platform::kCodePage1252);
}

}  // namespace charsets
