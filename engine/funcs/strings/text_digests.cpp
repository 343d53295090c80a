// Checks and digests of texts: md5_hash and is_valid_ip.
#include <cstdint>
#include <cstring>

#include "engine/foundation/codecs/gmd5.h"
#include "engine/funcs/strings/string_handlers.h"

namespace strings {
namespace {

bool IsScanSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One "%d" of the C scan: white space, a sign, then at least one digit; a
// value beyond 32 bits keeps growing only as far as the check below needs.
bool ScanDecimal(const char*& at, int64_t& value) {
  while (IsScanSpace(*at)) ++at;
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  if (*at < '0' || *at > '9') return false;
  value = 0;
  for (; *at >= '0' && *at <= '9'; ++at) {
    if (value < 1000000) value = value * 10 + (*at - '0');
  }
  if (negative) value = -value;
  return true;
}

bool DigestTyped(ZenItem& result, const ZenItem& value) {
  GMD5 digest;
  if (const ZenItemData* data = value.GetValue()) data->Dump(digest);
  result.SetString(digest.HexDigest());
  return true;
}

}  // namespace

// The typed digest text, so 1 and "1" differ; undef digests nothing.
bool Md5HashTyped(ZenItem& result, const PositionalArguments& arguments) { return DigestTyped(result, arguments[0]); }

bool Md5HashRaw(ZenItem& result, const PositionalArguments& arguments) {
  const ZenItem& value = arguments[0];
  if (!arguments[1].GetBool()) return DigestTyped(result, value);
  GMD5 digest;
  if (value.GetType() == ZEN_BINARY) {
    digest.Update(reinterpret_cast<const char*>(value.GetBinaryData()), value.GetBinaryLength());
  } else {
    digest.Update(value.GetString(), -1);
  }
  result.SetString(digest.HexDigest());
  return true;
}

// Four decimal numbers 0..255 joined by points, nothing after them and at
// most 16 characters; as the C scan reads them, blanks and a sign may stand
// before each number.
bool IsValidIp(ZenItem& result, const PositionalArguments& arguments) {
  const char* text = arguments[0].GetString();
  const char* at = text;
  bool valid = std::strlen(text) <= 16;
  for (int part = 0; valid && part < 4; ++part) {
    int64_t number = 0;
    if (part > 0 && *at++ != '.') valid = false;
    if (valid) valid = ScanDecimal(at, number) && number >= 0 && number <= 255;
  }
  result.SetBool(valid && *at == '\0');
  return true;
}

}  // namespace strings
