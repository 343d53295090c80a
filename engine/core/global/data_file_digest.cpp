/*
 * Feeds the signature and then the body to MD5 in blocks, so memory use stays the same for large
 * files.
 */
#include "engine/core/global/data_file_digest.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "engine/foundation/codecs/gmd5.h"

namespace {

constexpr size_t kBlockSize = 65536;

}  // namespace

GStr DataFileDigest(int fd, int64_t body_length, const GStr& signature) {
  GMD5 md5;
  md5.Update(signature.c_str(), signature.GetLength());
  std::vector<char> block(kBlockSize);
  for (int64_t left = body_length; left > 0;) {
    // Never asks for more than is left: a body of 70000 bytes is read as 65536 and 4464, if reads
    // come back full.
    const ssize_t got = read(fd, block.data(), static_cast<size_t>(std::min<int64_t>(left, kBlockSize)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    md5.Update(block.data(), static_cast<int>(got));
    left -= got;
  }
  return GStr(md5.HexDigest());
}
