/*
 * Copies text byte by byte, adding the carriage returns that are missing.
 */
#include "platform/internet/network_text.h"

namespace platform {

size_t NetworkTextEncoder::Encode(const char* input, size_t input_length, size_t& consumed, char* output,
                                  size_t output_room) {
  size_t in = 0;
  size_t out = 0;
  while (in < input_length) {
    const char ch = input[in];
    const bool widen = ch == '\n' && !after_cr_;
    // A CR LF pair is never split: "a\nb" with room for 2 writes only "a" and sets consumed to 1.
    if (out + (widen ? 2 : 1) > output_room) break;
    if (widen) output[out++] = '\r';
    output[out++] = ch;
    after_cr_ = ch == '\r';
    ++in;
  }
  consumed = in;
  return out;
}

}  // namespace platform
