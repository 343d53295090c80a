// What answering costs: a 100 KB page sent gzipped and chunked (MB/s of
// page text) and a 1 KB page sent whole, gzipped and plain (per request). Pages write in 1 KB
// pieces, as templates do. The host takes every write at once and completes
// asynchronous ones on the spot, so the figures are the engine's own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "engine/core/response/response_output.h"
#include "tests/fakes/logged_test_environment.h"

namespace {

class BenchEnvironment : public LoggedTestEnvironment {};

// A page's request as the output sees it.
class BenchRequest final : public OutputRequest {
 public:
  explicit BenchRequest(bool accepts_gzip) : accepts_gzip_(accepts_gzip) {}
  bool GetHeader(const char* name, GStr& value) override {
    if (!accepts_gzip_ || strcmp(name, "Accept-Encoding") != 0) return false;
    value = "gzip";
    return true;
  }
  int32_t GetParamInt(const char*) override { return 0; }
  GStr GetCharset() override { return GStr("utf-8"); }
  bool IsIgnoringClientDisconnect() override { return false; }
  bool IsPageLoaded() override { return true; }
  void RecordETag(const GStr&) override {}
  void OfferClientAborted() override {}
  int32_t GetErrorLevel() override { return 0; }
  void RaiseErrorLevel(int32_t) override {}

 private:
  bool accepts_gzip_;
};

// Counts what is written; completes an asynchronous write at once.
struct CountingHost {
  CountingHost() {
    ecb.cbSize = sizeof ecb;
    ecb.ConnID = this;
    ecb.lpszMethod = const_cast<char*>("GET");
    ecb.WriteClient = &WriteClient;
    ecb.ServerSupportFunction = &Support;
  }
  static BOOL WriteClient(HCONN conn, LPVOID, LPDWORD bytes, DWORD flags) {
    auto& host = *static_cast<CountingHost*>(conn);
    host.written += *bytes;
    if (flags & HSE_IO_ASYNC) host.completion(&host.ecb, host.context, *bytes, 0);
    return 1;
  }
  static BOOL Support(HCONN conn, DWORD request, LPVOID buffer, LPDWORD, LPDWORD data_type) {
    auto& host = *static_cast<CountingHost*>(conn);
    if (request == HSE_REQ_IO_COMPLETION) {
      host.completion = reinterpret_cast<PFN_HSE_IO_COMPLETION>(buffer);
      host.context = data_type;
    }
    return 1;
  }

  EXTENSION_CONTROL_BLOCK ecb{};
  PFN_HSE_IO_COMPLETION completion = nullptr;
  LPVOID context = nullptr;
  int64_t written = 0;
};

std::string PageText(size_t size) {
  std::string text;
  for (int row = 0; text.size() < size; ++row) {
    text += "<tr><td>" + std::to_string(row) + "</td><td>file_" + std::to_string(row * 7919 % 100000) +
            ".ddd</td><td>delivered</td></tr>\n";
  }
  text.resize(size);
  return text;
}

void AnswerPage(benchmark::State& state, size_t page_size, bool http11, bool gzip) {
  BenchEnvironment environment;
  const std::string page = PageText(page_size);
  int64_t written = 0;
  for (auto _ : state) {
    CountingHost host;
    BenchRequest request(gzip);
    GHeaderList headers;
    ResponseOutput output(&host.ecb, headers, request, nullptr);
    output.RegisterCompletion();
    output.SetKeepAlive(true);
    output.SetChunkedAllowed(http11);
    for (size_t at = 0; at < page.size(); at += 1024) {
      output.Write(page.data() + at, static_cast<int>(std::min<size_t>(1024, page.size() - at)), false, false, false);
    }
    output.Close(false);
    written += host.written;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page_size));
  state.counters["sent_per_page"] = benchmark::Counter(static_cast<double>(written) / state.iterations());
}

void BM_Page100KGzipChunked(benchmark::State& state) { AnswerPage(state, 100 * 1024, true, true); }
BENCHMARK(BM_Page100KGzipChunked)->Unit(benchmark::kMicrosecond);

// Most of a small gzipped answer is making and dropping zlib's stream state.
void BM_Page1KGzip(benchmark::State& state) { AnswerPage(state, 1024, true, true); }
BENCHMARK(BM_Page1KGzip)->Unit(benchmark::kMicrosecond);

void BM_Page1KPlain(benchmark::State& state) { AnswerPage(state, 1024, true, false); }
BENCHMARK(BM_Page1KPlain)->Unit(benchmark::kMicrosecond);

}  // namespace
