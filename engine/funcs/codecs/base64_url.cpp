// Base64 and URL encoding of texts and bytes.
#include <cstring>
#include <memory>

#include "engine/foundation/codecs/base64.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/funcs/codecs/codec_handlers.h"

namespace codecs {

namespace {

// Encoded straight into the result's string, a line feed after every 72
// characters.
void EncodeInto(ZenItem& result, const void* bytes, int length) {
  result.SetStringFilledBy(Base64EncodedLength(length, true),
                           [&](char* text) { Base64EncodeTo(bytes, length, true, text); });
}

}  // namespace

bool Base64EncodeText(ZenItem& result, const PositionalArguments& arguments) {
  const char* text = arguments[0].GetString();
  EncodeInto(result, text, static_cast<int>(strlen(text)));
  return true;
}

bool Base64EncodeBinary(ZenItem& result, const PositionalArguments& arguments) {
  EncodeInto(result, arguments[0].GetBinaryData(), arguments[0].GetBinaryLength());
  return true;
}

// Characters outside the alphabet are skipped; a malformed text gives undef.
bool Base64DecodeText(ZenItem& result, const PositionalArguments& arguments) {
  const char* text = arguments[0].GetString();
  const int length = static_cast<int>(strlen(text));
  // Four characters give at most three bytes; the buffer is not cleared first.
  int count = length / 4 * 3 + 3;
  const std::unique_ptr<unsigned char[]> bytes(new unsigned char[count]);
  if (Base64Decode(text, length, bytes.get(), count)) {
    result.SetBinary(bytes.get(), count);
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
