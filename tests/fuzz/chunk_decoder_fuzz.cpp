// The chunk decoder of the web-server module: fed in pieces that the
// input's first byte chooses, and byte by byte, it decodes what it decodes
// fed whole; and no trailer value it accepts holds a control character.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/httpd/mapping/chunk_decoder.h"
#include "engine/httpd/mapping/http_tokens.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string Decode(const std::vector<std::string_view>& pieces) {
  ChunkDecoder decoder;
  std::string payload;
  ChunkDecoder::State state = decoder.state();
  for (std::string_view piece : pieces) {
    state = decoder.Feed(piece, [&](std::string_view bytes) { payload.append(bytes); });
  }
  FuzzExpect(state == decoder.state(), "the state fed and the state asked differ");
  std::string out = "state " + std::to_string(static_cast<int>(state)) + " problem " + decoder.problem() +
                    "\npayload " + payload + "\n";
  for (const auto& [name, value] : decoder.trailers()) {
    FuzzExpect(!http_tokens::HasControl(value), "a trailer value with a control character");
    out += "trailer " + name + ": " + value + "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string whole = Decode({stream});
  std::minstd_rand random(data[0]);
  std::vector<std::string_view> pieces;
  for (size_t at = 0; at < stream.size();) {
    const size_t length = 1 + random() % 12;
    pieces.push_back(stream.substr(at, length));
    at += length;
  }
  FuzzExpectEqual(whole, Decode(pieces), "whole against pieces");
  std::vector<std::string_view> bytes;
  for (size_t at = 0; at < stream.size(); ++at) bytes.push_back(stream.substr(at, 1));
  FuzzExpectEqual(whole, Decode(bytes), "whole against byte by byte");
  return 0;
}
