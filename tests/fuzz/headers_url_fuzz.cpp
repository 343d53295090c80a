// Header lists and the URL codecs. A header list parsed from any text
// writes a text that parses to the same list; its attributes parse without
// fault. URL decoding a text with its length gives what decoding the C
// string gives, a piece-by-piece decoding of a value gives what decoding it
// whole gives (up to its first NUL), and encoding then decoding gives the
// text back.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/request_input/url_value_cut.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/headers/gheader_list.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/quiet_error_log.h"

namespace {

void CheckHeaders(std::string_view text) {
  GHeaderList headers;
  headers.Parse(text.data(), static_cast<int>(text.size()));
  const GStr written = headers.ToString();
  GHeaderList again;
  again.Parse(written.c_str(), written.GetLength());
  FuzzExpectEqual(written.str(), again.ToString().str(), "a written header list parsed again");
  for (const char* name : {"content-disposition", "content-type"}) {
    if (refptr<GHeader> header = headers.Find(name)) {
      header->GetValue();
      header->GetAttribute("name");
      header->GetAttribute("filename");
    }
  }
}

void CheckUrlCodecs(std::string_view bytes, size_t piece_length) {
  // With a length a NUL is a byte, and no hexadecimal digit: "%u%0b" then a
  // NUL is no escape, while the C string "%u%0b" is one cut short, which
  // stops decoding. So the two forms are compared on the text before a NUL.
  std::string all_bytes(bytes);
  FuzzExpect(UrlDecode(all_bytes.data(), all_bytes.size()) <= bytes.size(), "decoding grew the bytes");
  const std::string text(bytes.data(), strnlen(bytes.data(), bytes.size()));
  std::string with_length = text;
  with_length.resize(UrlDecode(with_length.data(), with_length.size()));
  std::string c_string = text;
  UrlDecode(c_string.data());
  FuzzExpectEqual(with_length.substr(0, strnlen(with_length.c_str(), with_length.size())), c_string.c_str(),
                  "decoding with a length against the C string, up to a NUL");

  bool at_nul = false;
  const std::string whole = UrlDecodedUpToNul(bytes.data(), static_cast<int>(bytes.size()), at_nul);
  std::string pieces;
  for (std::string_view rest = bytes; !rest.empty();) {
    const int looked = static_cast<int>(std::min(rest.size(), piece_length));
    std::string text;
    int taken = looked;
    bool piece_at_nul = false;
    if (static_cast<size_t>(looked) == rest.size()) {
      text = UrlDecodedUpToNul(rest.data(), looked, piece_at_nul);
    } else {
      taken = UrlPieceLength(rest.data(), looked, &text);
      piece_at_nul = CutAtNul(text);
    }
    FuzzExpect(taken > 0, "a piece of nothing");
    pieces += text;
    if (piece_at_nul) break;
    rest.remove_prefix(static_cast<size_t>(taken));
  }
  FuzzExpectEqual(whole, pieces, "a value decoded whole against in pieces");

  GStr encoded(text.c_str());
  UrlEncode(encoded);
  std::string decoded = encoded.str();
  UrlDecode(decoded.data());
  FuzzExpectEqual(text, decoded.c_str(), "encoded, then decoded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  CheckHeaders(text);
  CheckUrlCodecs(text, static_cast<size_t>(kLongestUrlEscape) + data[0] % 16);
  return 0;
}
