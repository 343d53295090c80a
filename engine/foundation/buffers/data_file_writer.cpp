/*
 * Sends bytes to a descriptor through up to two optional stages, deflate first and then the key
 * stream. Write picks the path, and Emit is the common exit for deflated or scrambled bytes.
 * AddKey calls must come before StartScramble, which takes the digest as it stands.
 */
#include "engine/foundation/buffers/data_file_writer.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/buffers/descriptor_io.h"
#include "engine/foundation/buffers/zlib_error.h"

namespace {

constexpr size_t kScratchSize = 16384;

}  // namespace

DataFileWriter::DataFileWriter(int fd) : fd_(fd), scratch_(new char[kScratchSize]) {}

DataFileWriter::~DataFileWriter() {
  if (deflating_) deflateEnd(&zstream_);
}

void DataFileWriter::AddKey(const char* text, int length) { key_digest_.Update(text, length); }

void DataFileWriter::StartScramble() { key_stream_.emplace(key_digest_.Digest()); }

void DataFileWriter::StartDeflate(int level) {
  EndDeflate();
  const int result = deflateInit(&zstream_, level);
  if (result != Z_OK) ThrowZlibError("deflateInit", result, zstream_.msg);
  deflating_ = true;
}

void DataFileWriter::Write(const void* data, size_t length) {
  const char* in = static_cast<const char*>(data);
  if (deflating_) {
    while (length > 0) {  // avail_in is 32 bits wide
      const size_t piece = std::min<size_t>(length, 1u << 30);
      zstream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
      zstream_.avail_in = static_cast<uInt>(piece);
      Deflate(Z_NO_FLUSH);
      in += piece;
      length -= piece;
    }
    return;
  }
  if (!key_stream_) return WriteAll(fd_, in, length);
  while (length > 0) {
    const size_t piece = std::min(length, kScratchSize);
    // Scrambling works in place, so the caller's const data is copied first.
    memcpy(scratch_.get(), in, piece);
    Emit(scratch_.get(), piece);
    in += piece;
    length -= piece;
  }
}

void DataFileWriter::Close() {
  // Must come before the key stream is dropped: the last deflated bytes still have to be
  // scrambled.
  EndDeflate();
  key_stream_.reset();
  key_digest_ = GMD5();
}

void DataFileWriter::EndDeflate() {
  if (!deflating_) return;
  // If this throws, `deflating_` stays true and the destructor frees zlib's state.
  Deflate(Z_FINISH);
  deflateEnd(&zstream_);
  zstream_ = z_stream{};
  deflating_ = false;
}

void DataFileWriter::Deflate(int flush) {
  for (;;) {
    zstream_.next_out = reinterpret_cast<Bytef*>(scratch_.get());
    zstream_.avail_out = kScratchSize;
    int result = deflate(&zstream_, flush);
    // No input and nothing held back: nothing to do, no failure.
    if (result == Z_BUF_ERROR && flush == Z_NO_FLUSH) result = Z_OK;
    if (result != Z_OK && result != Z_STREAM_END) ThrowZlibError("deflate", result, zstream_.msg);
    Emit(scratch_.get(), kScratchSize - zstream_.avail_out);
    if (result == Z_STREAM_END) return;
    // A full scratch buffer may mean that deflate holds more output, so only spare room ends the
    // loop. With Z_FINISH it runs on to Z_STREAM_END.
    if (flush == Z_NO_FLUSH && zstream_.avail_in == 0 && zstream_.avail_out > 0) return;
  }
}

void DataFileWriter::Emit(char* data, size_t length) {
  if (key_stream_) key_stream_->Apply(data, length);
  WriteAll(fd_, data, length);
}
