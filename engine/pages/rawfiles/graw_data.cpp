// Loading a static file's bytes and their gzip copy.
#include "engine/pages/rawfiles/graw_data.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "engine/foundation/buffers/gzipbuffer.h"
#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/hooks/trace_hooks.h"

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// The gzip buffer counts in int: larger files are sent uncompressed.
constexpr int64_t kMaxCompressedLength = int64_t{1} << 30;
// Pieces handed to the int-sized compressor and digest.
constexpr int64_t kFeedPiece = 1 << 20;

}  // namespace

bool GRawData::Load(FILE* file, bool with_gzip, const std::function<void()>& after_size_query) {
  const TraceScope trace("GRawData::Load");
  struct stat status {};
  const int64_t size = fstat(fileno(file), &status) == 0 ? static_cast<int64_t>(status.st_size) : 0;
  if (after_size_query) after_size_query();
  bytes_.reset(new char[static_cast<size_t>(size) + 1]);
  int64_t read = 0;
  while (read < size) {
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(size - read, kReadChunk));
    const size_t got = std::fread(bytes_.get() + read, 1, wanted, file);
    read += static_cast<int64_t>(got);
    if (got < wanted) break;
  }
  if (std::ferror(file)) return false;
  // What was read, never the heap bytes behind it: a file that shrank while
  // it loaded serves, hashes and caches only its bytes.
  length_ = read;
  bytes_[static_cast<size_t>(length_)] = '\0';
  if (with_gzip) Compress();
  return true;
}

void GRawData::Assign(const char* bytes, int64_t length, bool with_gzip) {
  bytes_.reset(new char[static_cast<size_t>(length) + 1]);
  std::memcpy(bytes_.get(), bytes, static_cast<size_t>(length));
  bytes_[static_cast<size_t>(length)] = '\0';
  length_ = length;
  if (with_gzip) Compress();
}

void GRawData::Compress() {
  if (length_ > kMaxCompressedLength) return;
  refptr<GZipBuffer> zipped = new GZipBuffer(kGzipLevel, static_cast<int>(length_));
  for (int64_t offset = 0; offset < length_; offset += kFeedPiece) {
    zipped->Write(bytes_.get() + offset, static_cast<int>(std::min(kFeedPiece, length_ - offset)));
  }
  zipped->Write(nullptr, 0, Z_FINISH);
  compressed_length_ = zipped->GetLength();
  compressed_.reset(new char[static_cast<size_t>(compressed_length_)]);
  zipped->CopyOut(0, compressed_.get(), static_cast<int>(compressed_length_));
}

GStr GRawData::QuotedMD5() const {
  GMD5 digest;
  for (int64_t offset = 0; offset < length_; offset += kFeedPiece) {
    digest.Update(bytes_.get() + offset, static_cast<int>(std::min(kFeedPiece, length_ - offset)));
  }
  return GStr::Format("\"%s\"", digest.HexDigest());
}
