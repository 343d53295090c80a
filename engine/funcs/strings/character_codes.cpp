// Character codes and case: chr, asc, toupper and tolower. Case follows the
// 1252 table, never the process locale.
#include <cstdint>
#include <cstring>

#include "engine/foundation/text/cp1252_chars.h"
#include "engine/funcs/strings/string_handlers.h"
#include "engine/values/numbers/number_text.h"

namespace strings {
namespace {

// Works on a copy and swaps byte for byte, so the argument stays as it is and the length does not
// change.
bool ConvertCase(ZenItem& result, const PositionalArguments& arguments, unsigned char (*convert)(unsigned char) noexcept) {
  const char* text = arguments[0].GetString();
  GStr converted(text, static_cast<int>(std::strlen(text)));
  for (int i = 0; i < converted.GetLength(); ++i) {
    // The unsigned cast keeps bytes above 127 from reaching the conversion as negative values.
    converted.SetAt(i, static_cast<char>(convert(static_cast<unsigned char>(converted[i]))));
  }
  result.SetString(converted.c_str(), converted.GetLength());
  return true;
}

}  // namespace

// Taken as unsigned, so every negative code is above 255 and gives undef.
bool Chr(ZenItem& result, const PositionalArguments& arguments) {
  const auto code = static_cast<uint32_t>(ToInt32(arguments[0].GetNumber()));
  // Code 256 gives undef, and so does -1, which has become 4294967295.
  if (code > 255) {
    result.SetUndef();
    return true;
  }
  const char byte = static_cast<char>(code);
  // Code 0 gives the empty string, since a text ends at its first NUL.
  result.SetString(&byte, code == 0 ? 0 : 1);
  return true;
}

bool AscOfString(ZenItem& result, const PositionalArguments& arguments) {
  // An empty text gives 0, its closing NUL; the cast makes byte 0xE4 give 228, not -28.
  result.SetNumber(static_cast<unsigned char>(arguments[0].GetString()[0]), 0);
  return true;
}

bool AscOfBinary(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& bytes = arguments[0];
  // The length is tested first, because a binary has no closing NUL to read when it is empty.
  result.SetNumber(bytes.GetBinaryLength() > 0 ? bytes.GetBinaryData()[0] : 0, 0);
  return true;
}

bool ToUpper(ZenItem& result, const PositionalArguments& arguments) {
  return ConvertCase(result, arguments, cp1252::ToUpper);
}

bool ToLower(ZenItem& result, const PositionalArguments& arguments) {
  return ConvertCase(result, arguments, cp1252::ToLower);
}

}  // namespace strings
