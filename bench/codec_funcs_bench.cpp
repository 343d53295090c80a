// The codecs and the date parser through the registry as templates call
// them (bench/codec_funcs_peers.sh sets them beside PHP 8.2):
// - "base64_encode": base64_encode() of a 1 MB text;
// - "base64_decode": base64_decode() of its base64 text (line feeds included);
// - "parsedatetime": parsedatetime(t, "YYYY-MM-DD hh:mm:ss") of one date text.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/foundation/codecs/base64.h"
#include "engine/funcs/library/function_library.h"
#include "engine/funcs/registry/zen_funcs.h"

namespace {

ZenFuncs& Registry() {
  static ZenFuncs registry(FunctionFamilies());
  return registry;
}

// 1 MB of printable, varied bytes.
std::string MegabyteText() {
  std::string text(1 << 20, ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(' ' + (i * 7919 % 95));
  return text;
}

void Call(benchmark::State& state, const char* name, ZenItem& first, ZenItem* second = nullptr) {
  PositionalArguments arguments(second ? 2 : 1, -1, -1);
  arguments.Set(0, first);
  if (second) arguments.Set(1, *second);
  ZenItem result;
  for (auto _ : state) {
    if (!Registry().CallPositional(name, result, arguments)) state.SkipWithError("not called");
    benchmark::DoNotOptimize(result);
  }
}

void EncodeBase64(benchmark::State& state) {
  ZenItem text(MegabyteText().c_str());
  Call(state, "base64_encode", text);
}
BENCHMARK(EncodeBase64)->Name("base64_encode")->Unit(benchmark::kMicrosecond);

void DecodeBase64(benchmark::State& state) {
  const std::string text = MegabyteText();
  ZenItem encoded(Base64Encode(text.data(), static_cast<int>(text.size())).c_str());
  Call(state, "base64_decode", encoded);
}
BENCHMARK(DecodeBase64)->Name("base64_decode")->Unit(benchmark::kMicrosecond);

void ParseDateTime(benchmark::State& state) {
  ZenItem text("2024-07-01 12:34:56"), pattern("YYYY-MM-DD hh:mm:ss");
  Call(state, "parsedatetime", text, &pattern);
}
BENCHMARK(ParseDateTime)->Name("parsedatetime")->Unit(benchmark::kMicrosecond);

}  // namespace
