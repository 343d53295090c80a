// Base64 and URL encoding of texts and bytes.
#include <cstring>
#include <vector>

#include "engine/foundation/codecs/base64.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/funcs/codecs/codec_handlers.h"

namespace codecs {

// A line feed after every 72 characters.
bool Base64EncodeText(ZenItem& result, const PositionalArguments& arguments) {
  const char* text = arguments[0].GetString();
  const GStr encoded = Base64Encode(text, static_cast<int>(strlen(text)));
  result.SetString(encoded.c_str(), encoded.GetLength());
  return true;
}

bool Base64EncodeBinary(ZenItem& result, const PositionalArguments& arguments) {
  const GStr encoded = Base64Encode(arguments[0].GetBinaryData(), arguments[0].GetBinaryLength());
  result.SetString(encoded.c_str(), encoded.GetLength());
  return true;
}

// Characters outside the alphabet are skipped; a malformed text gives undef.
bool Base64DecodeText(ZenItem& result, const PositionalArguments& arguments) {
  const char* text = arguments[0].GetString();
  std::vector<unsigned char> bytes(strlen(text) + 1);
  int count = static_cast<int>(bytes.size());
  if (Base64Decode(text, bytes.data(), count)) {
    result.SetBinary(bytes.data(), count);
  } else {
    result.SetUndef();
  }
  return true;
}

bool UrlEncodeText(ZenItem& result, const PositionalArguments& arguments) {
  GStr text = arguments[0].GetString();
  UrlEncode(text);
  result.SetString(text.c_str(), text.GetLength());
  return true;
}

// "%u" and four hexadecimal digits give that character in the system code
// page.
bool UrlDecodeText(ZenItem& result, const PositionalArguments& arguments) {
  GStr text = arguments[0].GetString();
  UrlDecode(text.GetBuffer(text.GetLength()));
  text.ReleaseBuffer();
  result.SetString(text.c_str(), text.GetLength());
  return true;
}

}  // namespace codecs
