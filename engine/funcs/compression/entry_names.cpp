/*
 * Converts entry names between code page 1252 and the OEM code page, with UTF-16 as the step
 * between, and refuses names that would lead out of a target directory.
 */
#include <cctype>

#include "engine/funcs/registry/coded_errors.h"
#include "engine/funcs/compression/zip_kit.h"
#include "platform/text/codepage.h"

namespace archive {

std::string ToOem(std::string_view text) {
  std::u16string wide;
  std::string oem;
  platform::CodePageToUtf16(text, platform::kCodePage1252, wide);
  platform::Utf16ToCodePage(wide, platform::kOemCodePage, oem);
  return oem;
}

std::string FromOem(std::string_view bytes) {
  std::u16string wide;
  std::string text;
  platform::CodePageToUtf16(bytes, platform::kOemCodePage, wide);
  platform::Utf16ToCodePage(wide, platform::kCodePage1252, text);
  return text;
}

// The checks run in a fixed order, which decides the code: "/../a" is R004, not R003.
void CheckEntryName(const std::string& name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) RaiseCoded('S', 34, {{"path", GStr(name)}});
  }
  std::string path = name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // Whole components are compared, so "a..b" passes this loop and "a/.." does not. The <= only
  // lets an empty last component through.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) RaiseCoded('R', 4, {{"path", GStr(name)}});
    start = end + 1;
  }
  const bool drive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
  if (path.empty() || path[0] == '/' || drive || path.find("//") != std::string::npos ||
      path.find(':') != std::string::npos) {
    RaiseCoded('R', 3, {{"path", GStr(name)}});
  }
}

}  // namespace archive
