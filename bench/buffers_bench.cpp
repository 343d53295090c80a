// Throughput of the byte buffers that hold every response, of gzip output
// for clients that accept it, and of reading a packaged application's body.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <istream>
#include <string>

#include "engine/foundation/buffers/cstreambuf.h"
#include "engine/foundation/buffers/data_file_writer.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/foundation/buffers/gzipbuffer.h"
#include "platform/base/unique_fd.h"

namespace {

std::string Text(size_t length) {
  static const char* const words[] = {"<td class=\"name\">", "delivered ", "file ", "</td>\n", "section ", "42 "};
  std::string text;
  for (size_t i = 0; text.size() < length; ++i) text += words[(i * 7 + i / 13) % 6] + std::to_string(i % 997);
  text.resize(length);
  return text;
}

// Appends of one size until 16 MB are held, then the buffer goes.
void BM_DataBufferAppend(benchmark::State& state) {
  const std::string piece(static_cast<size_t>(state.range(0)), 'x');
  const int64_t appends = (16 << 20) / state.range(0);
  for (auto _ : state) {
    refptr<GDataBuffer> buffer = new GDataBuffer(0, 4096);
    for (int64_t i = 0; i < appends; ++i) buffer->Write(piece.data(), static_cast<int>(piece.size()));
    benchmark::DoNotOptimize(buffer->GetLength());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * appends * state.range(0));
}
BENCHMARK(BM_DataBufferAppend)->Arg(64)->Arg(64 << 10);

// One large write sent as a response goes out: 8 KB pieces copied out of the
// front and consumed until the buffer is empty.
void BM_DataBufferSendInPieces(benchmark::State& state) {
  const std::string body(static_cast<size_t>(state.range(0)), 'x');
  char piece[8192];
  for (auto _ : state) {
    refptr<GDataBuffer> buffer = new GDataBuffer(0, 4096);
    buffer->Write(body.data(), static_cast<int>(body.size()));
    while (buffer->GetLength() > 0) buffer->Consume(buffer->CopyOut(0, piece, static_cast<int>(sizeof piece)));
    benchmark::DoNotOptimize(piece[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DataBufferSendInPieces)->Arg(100 << 10)->Arg(1 << 20);

// A 1 MB page compressed at level 6, as one response body.
void BM_GZipLevel6Text(benchmark::State& state) {
  const std::string page = Text(1 << 20);
  for (auto _ : state) {
    refptr<GZipBuffer> buffer = new GZipBuffer(6, static_cast<int>(page.size()));
    buffer->Write(page.data(), static_cast<int>(page.size()), Z_FINISH);
    benchmark::DoNotOptimize(buffer->GetLength());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_GZipLevel6Text);

std::string RandomBytes(size_t length) {
  std::string bytes(length, '\0');
  uint32_t state = 14;
  for (char& byte : bytes) byte = static_cast<char>((state = state * 1664525 + 1013904223) >> 24);
  return bytes;
}

// A 10 MB body behind plain header lines, read through decipher and inflate:
// text (0), which deflates well, and random bytes (1), which do not, so that
// every byte read from the file passes the key stream.
void BM_DataFileBodyRead(benchmark::State& state) {
  constexpr size_t kBodySize = 10 << 20;
  char path[] = "/tmp/kestro-bench-XXXXXX";
  platform::UniqueFd file(mkstemp(path));
  unlink(path);
  const std::string body = state.range(0) == 0 ? Text(kBodySize) : RandomBytes(kBodySize);
  {
    DataFileWriter writer(file.get());
    writer.AddKey("bench key\n");
    writer.Write("header\n27@", 10);
    writer.StartScramble();
    writer.StartDeflate();
    writer.Write(body.data(), body.size());
    writer.Close();
  }
  std::string out(kBodySize, '\0');
  for (auto _ : state) {
    lseek(file.get(), 0, SEEK_SET);
    cstreambuf buffer(file.get());
    std::istream in(&buffer);
    in.exceptions(std::ios::badbit);
    buffer.AddKey("bench key\n");
    std::string header;
    std::getline(in, header, '@');
    buffer.StartDecipher();
    buffer.StartInflate();
    in.read(out.data(), kBodySize);
    if (static_cast<size_t>(in.gcount()) != kBodySize) state.SkipWithError("short body");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBodySize);
}
BENCHMARK(BM_DataFileBodyRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
