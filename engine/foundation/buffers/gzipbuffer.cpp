/*
 * Builds a gzip stream in the inherited block chain, letting zlib write straight into the free
 * space of the last block rather than through a temporary buffer. The first write sets up zlib and
 * lays down the header, later ones feed the running CRC and deflate, and a finish flush appends
 * the trailer and releases zlib. One state value orders these steps and tells the destructor
 * whether zlib's memory is still held.
 */
#include "engine/foundation/buffers/gzipbuffer.h"

#include <algorithm>
#include <limits>
#include <new>

#include "engine/foundation/buffers/zlib_error.h"
#include "engine/foundation/errors/assertion.h"
#include "platform/time/clock.h"

namespace {

// Negative window bits make zlib emit bare deflate data, which is why the gzip header and trailer
// are written by hand.
constexpr int kRawDeflateWindowBits = -15;
constexpr int kMemoryLevel = 8;
constexpr unsigned char kOsNtfs = 0x0B;

void StoreLittleEndian(uint32_t value, unsigned char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

GZipBuffer::GZipBuffer(int level, int expected_size)
    : GDataBuffer(expected_size < 1 ? 4096 : expected_size / 4 + 14), level_(level), crc_(crc32(0, Z_NULL, 0)) {}

GZipBuffer::~GZipBuffer() {
  if (state_ == kCompressing) deflateEnd(&stream_);
}

void GZipBuffer::Write(const void* data, int length, int flush) {
  if (state_ == kNotStarted) Start();
  // The header is already in place here, even when the call adds nothing else. A flush without
  // input needs null data: a non-null pointer with no bytes returns before deflate runs.
  if ((data != nullptr && length <= 0) || (flush == Z_FINISH && state_ == kFinished)) return;
  if (state_ != kCompressing) ThrowAssertion("_state==1", "dbuffer", __LINE__);
  // Nothing to take and nothing to flush: zlib would only say it made no progress.
  if (data == nullptr && flush == Z_NO_FLUSH) return;

  if (data != nullptr) crc_ = crc32(crc_, static_cast<const Bytef*>(data), length);
  stream_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  stream_.avail_in = data != nullptr ? length : 0;
  const int result = Deflate(data != nullptr ? length : 0, flush);
  if (flush != Z_FINISH) return;
  if (result != Z_STREAM_END) Fail("deflate", result);
  Finish();
}

void GZipBuffer::Start() {
  const int result = deflateInit2(&stream_, level_, Z_DEFLATED, kRawDeflateWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
  if (result != Z_OK) ThrowZlibError("deflateInit2", result, stream_.msg);
  // Set only after deflateInit2 succeeds, so the destructor does not end a stream that never
  // began.
  state_ = kCompressing;
  unsigned char header[10] = {0x1F, 0x8B, Z_DEFLATED, 0x00, 0, 0, 0, 0, 0x00, kOsNtfs};
  StoreLittleEndian(static_cast<uint32_t>(platform::CurrentClock().NowSeconds()), header + 4);
  GDataBuffer::Write(header, sizeof header);
}

int GZipBuffer::Deflate(int length_hint, int flush) {
  const int64_t block = GetBlockSize();
  for (;;) {
    Block* node = Last();
    if (node->bufsize > 0 && node->used == node->bufsize) node = AppendBlock();
    // A hint of 20000 with 4096-byte blocks gives 4096 * ((5000 + 4096) / 4096) = 8192 bytes.
    if (node->data == nullptr) Allocate(node, std::min<int64_t>(block * ((length_hint / 4 + block) / block), MAX_BLOCKSIZE));
    const int room = static_cast<int>(std::min<int64_t>(node->bufsize - node->used, RoomLeft()));
    if (room == 0) throw std::bad_alloc();  // the total would pass 2^31-1

    stream_.next_out = reinterpret_cast<Bytef*>(node->data + node->used);
    stream_.avail_out = room;
    int result = deflate(&stream_, flush);
    // A sync flush with nothing pending has nothing to give: that is no failure.
    if (result == Z_BUF_ERROR && flush == Z_SYNC_FLUSH) result = Z_OK;
    if (result != Z_OK && result != Z_STREAM_END) Fail("deflate", result);
    AddUsed(node, room - static_cast<int>(stream_.avail_out));

    // Input left over means the output space ran out: the next round opens another block, or
    // throws at the size limit.
    if (stream_.avail_in > 0) continue;
    // Without a flush zlib keeps what it holds back for the next write.
    if (flush == Z_NO_FLUSH || result == Z_STREAM_END || stream_.avail_out > 0) return result;
  }
}

void GZipBuffer::Finish() {
  unsigned char trailer[8];
  StoreLittleEndian(crc_, trailer);
  StoreLittleEndian(static_cast<uint32_t>(stream_.total_in), trailer + 4);  // ISIZE is the length modulo 2^32
  // Goes through the base class, because this class's own Write would compress the trailer.
  GDataBuffer::Write(trailer, sizeof trailer);
  deflateEnd(&stream_);
  state_ = kFinished;
}

void GZipBuffer::Fail(const char* function, int result) {
  const char* message = stream_.msg;
  deflateEnd(&stream_);
  ThrowZlibError(function, result, message);
}
