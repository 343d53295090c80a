/*
 * Runs a state machine over the input: Feed passes stretches of payload straight to the sink and
 * gives each framing byte to Frame, which moves step_ on. Since step_, remaining_ and line_
 * persist between calls, a piece may end inside a size or between CR and LF. The decoder has no
 * reset, so each body needs an object of its own.
 */
#include "engine/httpd/mapping/chunk_decoder.h"

#include <algorithm>

#include "engine/httpd/mapping/http_tokens.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ChunkDecoder::State ChunkDecoder::Feed(std::string_view piece, const PayloadSink& payload) {
  size_t at = 0;
  while (at < piece.size() && step_ != Step::kMalformed) {
    if (step_ == Step::kData) {
      // Takes the smaller of what the chunk still owes and what the piece still holds: with 10
      // bytes owed and 4 in the piece, 4 go to the sink and 6 stay owed for the next call.
      const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, piece.size() - at));
      payload(piece.substr(at, take));
      at += take;
      remaining_ -= take;
      // remaining_ is 0 from here on, which the next chunk head relies on, as it shifts its digits
      // into it.
      if (remaining_ == 0) step_ = Step::kDataCr;
      continue;
    }
    Frame(piece[at++]);
  }
  return state();
}

ChunkDecoder::State ChunkDecoder::state() const {
  if (step_ == Step::kMalformed) return State::kMalformed;
  return step_ == Step::kEnded ? State::kEnded : State::kInBody;
}

bool ChunkDecoder::Frame(char c) {
  switch (step_) {
    case Step::kSizeFirstDigit:
    case Step::kSize: {
      const int digit = HexValue(c);
      if (digit >= 0) {
        // Checked before the shift, which would push a digit out of the top four bits. "1A" gives
        // 1, then 1 * 16 + 10 = 26; leading zeros pass in any number.
        if (remaining_ > (UINT64_MAX >> 4)) return Fail("a chunk size beyond 64 bits");
        remaining_ = (remaining_ << 4) | static_cast<uint64_t>(digit);
        step_ = Step::kSize;
        return true;
      }
      if (step_ == Step::kSizeFirstDigit) return Fail("a chunk head without a size");
      if (c == '\r') {
        step_ = Step::kSizeLineEnd;
        return true;
      }
      if (c == ';' || c == ' ' || c == '\t') {
        step_ = Step::kExtension;
        return true;
      }
      return Fail("a chunk size with a character that is no hex digit");
    }
    case Step::kExtension:
      if (c == '\r') step_ = Step::kSizeLineEnd;
      else if (c == '\n') return Fail("a chunk head ending in LF without CR");
      return true;
    case Step::kSizeLineEnd:
      if (c != '\n') return Fail("a chunk head not ended by CR LF");
      // A size of 0 marks the last chunk, so trailer lines follow instead of data. This keeps
      // kData from being entered with nothing to take, and so each pass in Feed advances.
      step_ = remaining_ == 0 ? Step::kTrailerLine : Step::kData;
      return true;
    case Step::kDataCr:
      if (c != '\r') return Fail("chunk data longer than its size");
      step_ = Step::kDataLf;
      return true;
    case Step::kDataLf:
      if (c != '\n') return Fail("chunk data not ended by CR LF");
      step_ = Step::kSizeFirstDigit;
      return true;
    case Step::kTrailerLine:
      if (c == '\r') {
        step_ = Step::kTrailerLineEnd;
        return true;
      }
      if (line_.size() >= kMaxTrailerLine) return Fail("a trailer line longer than 8 KB");
      line_.push_back(c);
      return true;
    case Step::kTrailerLineEnd:
      if (c != '\n') return Fail("a trailer line not ended by CR LF");
      return EndTrailerLine();
    case Step::kEnded:
      // Payload decoded before the surplus byte has already gone to the sink and is not taken
      // back.
      return Fail("bytes after the end of the chunked body");
    case Step::kData:
    case Step::kMalformed:
      break;
  }
  return false;
}

bool ChunkDecoder::EndTrailerLine() {
  // With no trailer fields the empty line comes right after the last chunk's head, as in
  // "0\r\n\r\n".
  if (line_.empty()) {
    step_ = Step::kEnded;
    return true;
  }
  const size_t colon = line_.find(':');
  if (colon == std::string::npos) return Fail("a trailer line without a colon");
  const std::string_view name(line_.data(), colon);
  if (!http_tokens::IsToken(name)) return Fail("a trailer field name with a character no name may hold");
  const std::string_view value = http_tokens::TrimBlanks(std::string_view(line_).substr(colon + 1));
  // The fields go on to the server's own response, where a line feed would
  // begin a field of the sender's choosing.
  if (http_tokens::HasControl(value)) return Fail("a trailer field value with a control character");
  // name and value are views into line_, so they must be copied before it is cleared.
  trailers_.emplace_back(std::string(name), std::string(value));
  line_.clear();
  step_ = Step::kTrailerLine;
  return true;
}

// Returns false so that a caller can fail and return in one statement. The first reason stays,
// because Feed gives Frame no more bytes afterwards.
bool ChunkDecoder::Fail(const char* why) {
  step_ = Step::kMalformed;
  problem_ = why;
  return false;
}
