// Throughput of request input: a multipart body parsed whole into a scope,
// and forms read field by field in asynchronous mode (URL-encoded fields, a
// multipart upload), in bytes of body per second.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/request_input/gmultipart.h"
#include "engine/core/request_input/post_input.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"
#include "tests/fakes/ecb_test_host.h"

namespace {

const char kBoundary[] = "----bench1234";

// 20 text fields and one file of `file_bytes`.
std::string MultipartBody(size_t file_bytes) {
  std::string body;
  for (int i = 0; i < 20; ++i) {
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"field" + std::to_string(i) +
            "\"\r\n\r\nvalue of field " + std::to_string(i) + "\r\n";
  }
  body += std::string("--") + kBoundary +
          "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"data.bin\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\n";
  for (size_t i = 0; i < file_bytes; ++i) body += static_cast<char>('a' + i % 23);
  return body + "\r\n--" + kBoundary + "--\r\n";
}

// `fields` fields of about 100 bytes, some escapes in each.
std::string UrlencodedBody(int fields) {
  std::string body;
  for (int i = 0; i < fields; ++i) {
    if (i) body += '&';
    body += "field" + std::to_string(i) + "=some+text%20with%41escapes+and+a+longer+tail+of+plain+letters+to+read";
  }
  return body;
}

void BM_MultipartParse(benchmark::State& state) {
  const std::string body = MultipartBody(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    refptr<GScope> scope = new GScope("post");
    GMultipart parser(body.data(), static_cast<int>(body.size()));
    parser.SetBoundary(kBoundary);
    benchmark::DoNotOptimize(parser.Parse(scope.get()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_MultipartParse)->Arg(1 << 10)->Arg(1 << 20)->Arg(8 << 20);

// Every field and every piece of its value (pieces of up to 4096 bytes).
size_t ReadAllFields(PostInput& input) {
  size_t bytes = 0;
  for (;;) {
    ZenItem description;
    if (!input.AsyncReadNextPart(description) || description.GetListCount() == 0) return bytes;
    for (;;) {
      ZenItem piece;
      if (input.AsyncReadNextValue(piece, 4096, 4096 + 64, -1) != AsyncFormReader::ValueRead::kPiece) break;
      bytes += static_cast<size_t>(piece.GetBinaryLength());
    }
  }
}

// The body arrives in 64 KB reads after the first 48 KB, as a web server
// hands an upload on.
void ReadAsync(benchmark::State& state, const char* type, const std::string& body) {
  for (auto _ : state) {
    state.PauseTiming();
    EcbTestHost host("POST", "/upload.zml");
    host.SetContentType(type);
    std::vector<EcbTestHost::ReadStep> script;
    for (size_t at = 49152; at < body.size(); at += 65536) script.push_back({body.substr(at, 65536)});
    host.SetBody(body.substr(0, 49152), script);
    state.ResumeTiming();
    PostInput input(host.ecb(), [](const char*) -> refptr<ZenItem> { return nullptr; });
    input.HandleAsyncPostData("POST");
    benchmark::DoNotOptimize(ReadAllFields(input));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_AsyncUrlencoded(benchmark::State& state) {
  ReadAsync(state, "application/x-www-form-urlencoded", UrlencodedBody(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_AsyncUrlencoded)->Arg(100)->Arg(10000)->Arg(80000);

void BM_AsyncMultipartUpload(benchmark::State& state) {
  ReadAsync(state, "multipart/form-data; boundary=----bench1234", MultipartBody(static_cast<size_t>(state.range(0))));
}
BENCHMARK(BM_AsyncMultipartUpload)->Arg(1 << 20)->Arg(8 << 20);

}  // namespace
