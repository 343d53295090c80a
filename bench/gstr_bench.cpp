// Costs the rest of the system relies on: passing a GStr by value is one atomic
// increment, and appending stays linear.
#include <benchmark/benchmark.h>

#include "engine/foundation/text/gstr.h"
#include "platform/text/codepage.h"

namespace {

// Times copying, appending to and formatting a GStr, and converting Cp1252 text to UTF-8.
// PassByValue takes its argument by value, so each call includes a copy.
GStr PassByValue(GStr s) { return s; }

void BM_CopyByValue(benchmark::State& state) {
  GStr text = GStr::Format("%s", "a typical text of a few dozen characters, shared");
  for (auto _ : state) benchmark::DoNotOptimize(PassByValue(text));
}
BENCHMARK(BM_CopyByValue);

void BM_AppendChars(benchmark::State& state) {
  for (auto _ : state) {
    GStr s;
    for (int i = 0; i < state.range(0); ++i) s += 'x';
    benchmark::DoNotOptimize(s.c_str());
  }
  state.SetComplexityN(state.range(0));
}
// Fitted over 256 to 65536 appends, a full copy of the text at each append would show as quadratic
// growth.
BENCHMARK(BM_AppendChars)->Range(1 << 8, 1 << 16)->Complexity();

void BM_Format(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(GStr::Format("%s %c%03d: %s", "Error", 'S', 17, "message"));
}
BENCHMARK(BM_Format);

void BM_Cp1252ToUtf8(benchmark::State& state) {
  // Each 0xE9 byte becomes two in UTF-8, so 4096 bytes grow to 8192; the rate counts the input.
  std::string text(4096, '\xE9');
  for (auto _ : state) benchmark::DoNotOptimize(platform::Cp1252ToUtf8(text));
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Cp1252ToUtf8);

}  // namespace
