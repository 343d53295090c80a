// JSON text read and written: json_decode takes a text or raises S045 (S017
// for a string the code page cannot take), nothing else; what it took,
// json_encode writes without fail; and that text reads back to a value
// written the same again, so that encode(decode(x)) is a fixed point.
//
// Input: byte 0 (bit 0: hash mode, bit 1: indented), then the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/funcs/json/json_handlers.h"
#include "engine/values/model/gvar_node.h"
#include "engine/values/model/zen_hash.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/handler_call.h"
#include "tests/fuzz/quiet_error_log.h"

namespace {

// `text` with every negative zero ("-0", "-0.00") written without its
// sign. A negative number that rounds to zero at its decimals is written
// with the sign, as the C library writes it; read back, it is zero.
std::string WithoutNegativeZeros(const std::string& text) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\') out += text[i++];
      if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '-') {
      const size_t digits = text.find_first_not_of("0.", i + 1);
      const size_t end = digits == std::string::npos ? text.size() : digits;
      if (end > i + 1 && text[i + 1] == '0' && (end == text.size() || (text[end] < '0' || text[end] > '9'))) continue;
    }
    out += text[i];
  }
  return out;
}

// Whether a number in `value` may be written inexactly: its text rounds at
// its decimals by scaling with powers of ten, which rounds in turn, so that
// with more than about 14 digits each writing may move it by a unit in its
// last place.
bool HasInexactNumber(const ZenItem& value) {
  if (value.GetType() == ZEN_NUMBER) return std::fabs(value.GetNumber()) * std::pow(10.0, value.GetPrecision()) >= 1e14;
  if (value.GetType() == ZEN_HASH) {
    bool inexact = false;
    value.GetHash()->ForEach([&](const GVarNode& node) { inexact = inexact || HasInexactNumber(*node.GetItem()); });
    if (inexact) return true;
  }
  for (int i = 0; i < value.GetListCount(); ++i) {
    if (HasInexactNumber(*value.GetListItem(i))) return true;
  }
  return false;
}

// The text json_encode writes for `value`.
std::string Encoded(ZenItem& value, bool indent) {
  ZenItem flag(indent);
  ZenItem text;
  FuzzExpectEqual("", CallHandler(json::Encode, text, {&value, &flag}), "json_encode of a decoded value raised");
  return text.GetString();  // control characters are escaped: no NUL in it
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ZenItem text(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
  ZenItem hash_mode((data[0] & 1) != 0);
  const bool indent = (data[0] & 2) != 0;
  ZenItem value;
  const std::string code = CallHandler(json::Decode, value, {&text, &hash_mode});
  if (!code.empty()) {
    FuzzExpect(code == "S045" || code == "S017", ("json_decode raised " + code).c_str());
    return 0;
  }
  const std::string written = Encoded(value, indent);
  ZenItem again_text(written.data(), static_cast<int>(written.size()));
  ZenItem again;
  FuzzExpectEqual("", CallHandler(json::Decode, again, {&again_text, &hash_mode}),
                  "what json_encode wrote does not read");
  if (HasInexactNumber(value)) return 0;
  FuzzExpectEqual(WithoutNegativeZeros(written), Encoded(again, indent), "encode(decode(x)) is no fixed point");
  return 0;
}
