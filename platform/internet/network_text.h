// Text in the network's form, as an FTP upload in ASCII type carries it: every
// line ends in CR LF. A line feed not preceded by a carriage return becomes
// CR LF; a CR LF already there stays as it is (never CR CR LF), and every
// other byte passes unchanged. The text may come in pieces of any size: the
// encoder remembers whether the last byte it took was a carriage return.
#pragma once

#include <cstddef>

namespace platform {

class NetworkTextEncoder {
 public:
  // Encodes from `input` (`input_length` bytes) into `output` (room for
  // `output_room` bytes) as much as fits; `consumed` is set to the input bytes
  // taken. Returns the bytes written. Takes at least one byte when
  // `output_room` is 2 or more and input is left.
  size_t Encode(const char* input, size_t input_length, size_t& consumed, char* output, size_t output_room);

 private:
  bool after_cr_ = false;
};

}  // namespace platform
