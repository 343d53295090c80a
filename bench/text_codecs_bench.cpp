// Throughput of the escapes that every page and link goes through, and the
// cost of reading one request's headers.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/headers/gheader_list.h"

namespace {

// 64 KB of letters and digits in which every 100th byte is one that both
// HtmlEscape and UrlEncode replace.
GStr TextWithOnePercentSpecials() {
  static const char kPlain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static const char kSpecial[] = "<&\"'>";
  std::string text(64 * 1024, ' ');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = i % 100 == 99 ? kSpecial[(i / 100) % 5] : kPlain[i % (sizeof kPlain - 1)];
  }
  return GStr(text);
}

// One in-place escape over the 64 KB text, in bytes of input per second.
void BM_Escape(benchmark::State& state, void (*escape)(GStr&)) {
  const GStr input = TextWithOnePercentSpecials();
  for (auto _ : state) {
    GStr text = input;
    escape(text);
    benchmark::DoNotOptimize(text.c_str());
  }
  state.SetBytesProcessed(state.iterations() * input.GetLength());
}
BENCHMARK_CAPTURE(BM_Escape, HtmlEscape, HtmlEscape);
BENCHMARK_CAPTURE(BM_Escape, UrlEncode, UrlEncode);

void BM_HeaderListParse(benchmark::State& state) {
  const std::string request =
      "Host: files.example.org\r\n"
      "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0\r\n"
      "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
      "Accept-Language: de-DE,de;q=0.8,en-US;q=0.5,en;q=0.3\r\n"
      "Accept-Encoding: gzip, deflate, br\r\n"
      "Content-Type: multipart/form-data; boundary=----geckoformboundary7c1f\r\n"
      "Content-Length: 18244\r\n"
      "Origin: https://files.example.org\r\n"
      "Connection: keep-alive\r\n"
      "Referer: https://files.example.org/upload.zml?dir=incoming\r\n"
      "Cookie: session=4f9c2a7d1e8b6035; lang=de\r\n"
      "Cache-Control: no-cache\r\n";
  for (auto _ : state) {
    GHeaderList headers;
    headers.Parse(request.data(), static_cast<int>(request.size()));
    benchmark::DoNotOptimize(headers.GetValue("content-type"));
  }
}
BENCHMARK(BM_HeaderListParse)->Unit(benchmark::kMicrosecond);

}  // namespace
