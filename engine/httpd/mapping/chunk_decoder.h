// A streaming decoder of the chunked transfer coding.
//
// The engine frames its body in chunks itself ("%x\r\n", the data, "\r\n",
// ..., "0\r\n", trailer fields, "\r\n"); httpd frames what a handler writes
// again, so the module takes the engine's framing off first. The input comes
// in the pieces the engine writes, split anywhere, and is never buffered:
// every stretch of payload goes to the sink as a view into the piece fed.
//
// Chunk extensions (";name=value" after the size) are skipped. Lines end in
// CR LF. The stream is malformed, and stays so, on: a size without hex digits
// or beyond 64 bits, a line that does not end in CR LF, data not followed by
// CR LF, a trailer line without a name and a colon or longer than 8 KB, a
// trailer value with a control character other than the tab (a lone LF, NUL,
// DEL ...), and any byte after the end of the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ChunkDecoder {
 public:
  enum class State { kInBody, kEnded, kMalformed };
  using PayloadSink = std::function<void(std::string_view)>;

  // A trailer line longer than this makes the stream malformed.
  static constexpr size_t kMaxTrailerLine = 8192;

  // Decodes the next piece of the stream, handing its payload to `payload`;
  // the state after it.
  State Feed(std::string_view piece, const PayloadSink& payload);

  State state() const;
  // Why the stream is malformed ("" while it is not).
  const std::string& problem() const { return problem_; }
  // The trailer fields in the order sent: names as sent, values without the
  // blanks around them.
  const std::vector<std::pair<std::string, std::string>>& trailers() const { return trailers_; }

 private:
  enum class Step {
    kSizeFirstDigit,  // a chunk head begins
    kSize,            // more hex digits, or the end of the size
    kExtension,       // skipping an extension up to the CR
    kSizeLineEnd,     // the LF after the chunk head
    kData,
    kDataCr,
    kDataLf,
    kTrailerLine,     // a trailer line, or the empty line that ends the message
    kTrailerLineEnd,  // the LF after a trailer line
    kEnded,
    kMalformed,
  };

  // One byte of framing (any step but kData); false once malformed.
  bool Frame(char c);
  bool Fail(const char* why);
  bool EndTrailerLine();

  Step step_ = Step::kSizeFirstDigit;
  uint64_t remaining_ = 0;  // the chunk's size, then what is left of its data
  std::string line_;        // the trailer line being read
  std::vector<std::pair<std::string, std::string>> trailers_;
  std::string problem_;
};
