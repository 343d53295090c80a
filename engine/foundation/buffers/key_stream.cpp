/*
 * XORs data with MD5-derived blocks computed on demand, keeping just the current block, so
 * sequential bytes cost one hash per 16.
 */
#include "engine/foundation/buffers/key_stream.h"

#include <cstring>

#include "engine/foundation/codecs/gmd5.h"

KeyStream::KeyStream(const unsigned char digest[kDigestSize]) { memcpy(digest_, digest, kDigestSize); }

void KeyStream::LoadBlock(uint64_t number) {
  unsigned char input[kDigestSize + 8];
  memcpy(input, digest_, kDigestSize);
  for (int i = 0; i < 8; ++i) input[kDigestSize + i] = static_cast<unsigned char>(number >> (8 * i));
  GMD5 md5(reinterpret_cast<const char*>(input), sizeof input);
  memcpy(block_, md5.Digest(), kDigestSize);
  block_number_ = number;
}

void KeyStream::Apply(char* data, size_t length) {
  for (size_t i = 0; i < length; ++i, ++position_) {
    const uint64_t number = position_ / kDigestSize;
    // Position 35 needs block 2, byte 3. The initial UINT64_MAX matches no reachable block number,
    // which forces the first load.
    if (number != block_number_) LoadBlock(number);
    data[i] = static_cast<char>(data[i] ^ block_[position_ % kDigestSize]);
  }
}

void KeyStream::Rewind(uint64_t count) { position_ = count < position_ ? position_ - count : 0; }
