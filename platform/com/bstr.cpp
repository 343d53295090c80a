/*
 * Builds and frees BSTR blocks and converts them to and from code-page text. Allocation hands out
 * a pointer four bytes into the block; the length functions and SysFreeString step back over the
 * prefix. The public conversions share two helpers and differ just in the code page passed.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>

#include "platform/text/codepage.h"

namespace {

// The block: the byte length, then the characters, then a NUL.
uint32_t* BlockOf(BSTR text) { return reinterpret_cast<uint32_t*>(text) - 1; }

}  // namespace

BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
  // Keeps the byte count and the whole block within 32 bits: the largest length, 2147483643, takes
  // 4294967286 bytes of characters plus 6. For length 2 the block is 4 + 6 = 10 bytes and the
  // prefix holds 4.
  if (length > (UINT32_MAX - 8) / 2) return nullptr;
  auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (length + 1) * sizeof(char16_t)));
  if (!block) return nullptr;
  block[0] = length * sizeof(char16_t);
  auto* chars = reinterpret_cast<char16_t*>(block + 1);
  if (text) {
    std::memcpy(chars, text, length * sizeof(char16_t));
  } else {
    std::memset(chars, 0, length * sizeof(char16_t));
  }
  chars[length] = u'\0';
  return chars;
}

BSTR SysAllocString(const char16_t* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<uint32_t>(std::char_traits<char16_t>::length(text)));
}

void SysFreeString(BSTR text) {
  if (text) std::free(BlockOf(text));
}

uint32_t SysStringByteLen(BSTR text) { return text ? *BlockOf(text) : 0; }

uint32_t SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(char16_t); }

namespace {

BSTR BstrFromCodePage(std::string_view text, uint32_t code_page) {
  std::u16string wide;
  platform::CodePageToUtf16(text, code_page, wide);
  return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

std::string BstrToCodePage(BSTR text, uint32_t code_page) {
  std::string narrow;
  // The length comes from the prefix, so embedded NULs are converted too.
  platform::Utf16ToCodePage(std::u16string_view(text ? text : u"", SysStringLen(text)), code_page, narrow);
  return narrow;
}

}  // namespace

BSTR BstrFromSystemText(std::string_view text) { return BstrFromCodePage(text, platform::kSystemCodePage); }
std::string BstrToSystemText(BSTR text) { return BstrToCodePage(text, platform::kSystemCodePage); }

BSTR Utf8ToBstr(std::string_view text) { return BstrFromCodePage(text, platform::kCodePageUtf8); }
std::string BstrToUtf8(BSTR text) { return BstrToCodePage(text, platform::kCodePageUtf8); }
