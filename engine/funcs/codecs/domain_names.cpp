// Internationalised domain names (IDNA2008, non-transitional: "ß" stays a
// letter of its own) between the system code page and their ASCII form.
#include <idn2.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/codecs/codec_handlers.h"
#include "platform/text/codepage.h"

namespace codecs {
namespace {

// Names and results live in buffers of this many characters, the
// terminator included.
constexpr size_t kNameBufferSize = 256;

[[noreturn]] void RaiseIdnFailure(const char* function, int code) {
  const refptr<GErrMsg> error = new GErrMsg('W', 17);
  error->SetAttr("winfunc", function, true);
  error->SetAttr("resultcode", GStr::Format("%d", code), true);
  error->SetAttr("description", idn2_strerror(code), true);
  throw new GFuncExc(error.get());
}

bool IsAscii(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

bool HasAceLabel(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if ((p == text || p[-1] == '.') && strncasecmp(p, "xn--", 4) == 0) return true;
  }
  return false;
}

// The library's result, freed with free(); `function` names the conversion
// in the error.
std::string Convert(const char* function, const std::string& utf8, bool to_ascii) {
  char* converted = nullptr;
  const int code = to_ascii ? idn2_to_ascii_8z(utf8.c_str(), &converted, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL)
                            : idn2_to_unicode_8z8z(utf8.c_str(), &converted, 0);
  const std::unique_ptr<char, decltype(&free)> owned(converted, &free);
  if (code != IDN2_OK) RaiseIdnFailure(function, code);
  return converted;
}

void CheckLength(const char* function, size_t length) {
  if (length >= kNameBufferSize) RaiseIdnFailure(function, IDN2_TOO_BIG_DOMAIN);
}

}  // namespace

// An ASCII name comes back as it is (the library would lower-case it).
bool IdnEncode(ZenItem& result, const PositionalArguments& arguments) {
  const char* name = arguments[0].GetString();
  CheckLength("IdnToAscii", strlen(name));
  if (IsAscii(name)) {
    result.SetString(name);
    return true;
  }
  const std::string ascii = Convert("IdnToAscii", platform::Cp1252ToUtf8(name), true);
  CheckLength("IdnToAscii", ascii.size());
  result.SetString(ascii.c_str(), static_cast<int>(ascii.size()));
  return true;
}

// Characters the system code page lacks become "?".
bool IdnDecode(ZenItem& result, const PositionalArguments& arguments) {
  const char* name = arguments[0].GetString();
  CheckLength("IdnToUnicode", strlen(name));
  if (IsAscii(name) && !HasAceLabel(name)) {
    result.SetString(name);
    return true;
  }
  const std::string text = platform::Utf8ToCp1252(Convert("IdnToUnicode", platform::Cp1252ToUtf8(name), false));
  CheckLength("IdnToUnicode", text.size());
  result.SetString(text.c_str(), static_cast<int>(text.size()));
  return true;
}

}  // namespace codecs
