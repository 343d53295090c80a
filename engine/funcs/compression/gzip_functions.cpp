// gzip and gunzip: a binary value in the gzip form of RFC 1952 and back.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/foundation/buffers/gzipbuffer.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/compression/compression_handlers.h"
#include "engine/funcs/compression/zip_kit.h"

namespace compression {
namespace {

constexpr size_t kFixedHeader = 10;
// The CRC and then the length, four bytes each.
constexpr size_t kTrailer = 8;
constexpr uint8_t kExtraFlag = 4, kNameFlag = 8, kCommentFlag = 16, kHeaderCrcFlag = 2;
// The first output size of Gunzip, which doubles from there.
constexpr size_t kFirstOutput = 65536;

// For data refused before inflating begins; a null `detail` adds no debug text.
[[noreturn]] void RaiseFormat(const char* detail) {
  refptr<GErrMsg> error = new GErrMsg('W', 22);
  error->SetAttr("zlibfunc", "gunzip");
  error->SetAttr("error", "Data is not in valid gzip format!");
  if (detail) error->AddDebugInfo(detail);
  throw new GFuncExc(error);
}

// For data that inflated but disagree with the trailer.
[[noreturn]] void RaiseCheck(const GStr& text) {
  refptr<GErrMsg> error = new GErrMsg('W', 22);
  error->SetAttr("zlibfunc", "gunzip");
  error->SetAttr("error", text.c_str());
  throw new GFuncExc(error);
}

// Built byte by byte, so neither alignment nor the byte order of the host matters: 78 56 34 12
// gives 0x12345678.
uint32_t Little32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

// Where the deflate data begin: after the fixed header and the optional
// fields its flags announce, each skip bounded by what remains.
size_t SkipHeader(const uint8_t* data, size_t size) {
  // The caller must have checked for kFixedHeader bytes, or `size - at` below would wrap around.
  const uint8_t flags = data[3];
  size_t at = kFixedHeader;
  if (flags & kExtraFlag) {
    // The extra field starts with its own length in two bytes, low byte first. With 05 00 at
    // offset 10, `at` moves to 12 and then to 17.
    const size_t length = size - at >= 2 ? (data[at] | data[at + 1] << 8) : 0;
    at = std::min(size, at + 2);
    at += std::min(length, size - at);
  }
  // The name comes before the comment in the data, so the order of the flags matters. Both texts
  // end with a zero byte, which is skipped too.
  for (const uint8_t text_flag : {kNameFlag, kCommentFlag}) {
    if (!(flags & text_flag)) continue;
    while (at < size && data[at] != 0) ++at;
    at = std::min(size, at + 1);
  }
  if (flags & kHeaderCrcFlag) at = std::min(size, at + 2);
  return at;
}

}  // namespace

bool Gzip(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("gzip");
  int level = Z_DEFAULT_COMPRESSION;
  if (arguments.Count() > 1) {
    const double wanted = std::trunc(arguments[1].GetNumber());
    // 6.9 becomes 6, -3 becomes 0 and 42 becomes 9. NaN is tested apart, because clamp would pass
    // it on and its cast to int is undefined.
    level = std::isnan(wanted) ? 0 : static_cast<int>(std::clamp(wanted, 0.0, 9.0));
  }
  const ZenItem& data = arguments[0];
  const int length = data.GetBinaryLength();
  GZipBuffer buffer(level, length);
  buffer.Write(data.GetBinaryData(), length, Z_FINISH);
  // Empty input would divide by zero in the percentage.
  if (length > 0) {
    const long out = static_cast<long>(buffer.GetLength());
    TraceLine("Compressed %ld bytes to %ld bytes (%.1lf%%)", static_cast<long>(length), out,
              out * 100.0 / length);
  }
  result.SetBinaryFromBuffer(buffer);
  return true;
}

// The output grows as inflate produces it, up to the stated length (or the
// limit of one value): four trailer bytes never decide an allocation.
bool Gunzip(ZenItem& result, const PositionalArguments& arguments) {
  const TraceScope trace("gunzip");
  const uint8_t* data = arguments[0].GetBinaryData();
  const size_t size = static_cast<size_t>(arguments[0].GetBinaryLength());
  if (size < kFixedHeader) RaiseFormat(nullptr);
  // The upper three flag bits are reserved in the format and must be zero.
  if (data[0] != 0x1F || data[1] != 0x8B || data[2] != Z_DEFLATED || (data[3] & 0xE0) != 0) {
    RaiseFormat("Missing or invalid gzip header!");
  }
  const size_t start = SkipHeader(data, size);
  // SkipHeader returns at most `size`, so the subtraction cannot wrap.
  if (size - start < kTrailer) RaiseFormat("Short gzip header!");
  const size_t deflated = size - start - kTrailer;
  const uint32_t stated_crc = Little32(data + size - kTrailer);
  const uint32_t stated_length = Little32(data + size - 4);
  const uint64_t limit = archive::Limits().per_value;
  const uint64_t cap = std::min<uint64_t>(stated_length, limit);

  z_stream stream{};
  // Negative window bits select raw deflate data: zlib then looks for no header or trailer, which
  // is why both are handled here.
  int rc = inflateInit2(&stream, -MAX_WBITS);
  if (rc != Z_OK) archive::RaiseKitError("inflateInit2", rc, stream.msg ? stream.msg : "");
  stream.next_in = const_cast<Bytef*>(data + start);
  stream.avail_in = static_cast<uInt>(deflated);
  std::string out;
  for (;;) {
    // The buffer is full, or still empty in the first round. For a stated length of 100000 it
    // grows to 65536 and then to 100001, not to 131072.
    if (stream.total_out == out.size()) {
      // One byte beyond the cap tells "more than allowed" from "exactly".
      if (out.size() > cap) break;
      out.resize(static_cast<size_t>(std::min<uint64_t>(cap + 1, std::max<uint64_t>(out.size() * 2, kFirstOutput))));
    }
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    rc = inflate(&stream, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    // A full buffer is no error: the next round enlarges it. Z_BUF_ERROR with room left means that
    // the input has run out, and the loop ends.
    if (rc == Z_OK || (rc == Z_BUF_ERROR && stream.avail_out == 0)) continue;
    break;
  }
  const uint64_t produced = stream.total_out;
  const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(std::min<uint64_t>(produced, cap))));
  if (produced > cap) {
    inflateEnd(&stream);
    // When the limit was the smaller bound, the limit is reported. Otherwise the data inflate to
    // more than their own trailer states, which is a buffer error.
    if (cap < stated_length) archive::RaiseAboveLimit("inflate", limit);
    archive::RaiseKitError("inflate", Z_BUF_ERROR, "");
  }
  // A stream that lacks its end mark is still accepted when the input is used up and both length
  // and CRC match the trailer.
  const bool whole = rc == Z_BUF_ERROR && stream.avail_in == 0 && produced == stated_length && crc == stated_crc &&
                     stream.total_in == deflated;
  if (rc != Z_STREAM_END && !whole) {
    // The text is copied while the stream is still open.
    const std::string message = stream.msg ? stream.msg : "";
    inflateEnd(&stream);
    archive::RaiseKitError("inflate", rc, message);
  }
  rc = inflateEnd(&stream);
  if (rc != Z_OK) archive::RaiseKitError("inflateEnd", rc, stream.msg ? stream.msg : "");
  if (produced != stated_length) {
    RaiseCheck(GStr::Format("Data length mismatch: expected %ld bytes, got %ld bytes", static_cast<long>(stated_length),
                            static_cast<long>(produced)));
  }
  if (crc != stated_crc) RaiseCheck("CRC error in data!");
  TraceLine("Uncompressed %ld bytes to %ld bytes", static_cast<long>(deflated), static_cast<long>(produced));
  result.SetBinary(out.data(), static_cast<int>(produced));
  return true;
}

}  // namespace compression
