// What the text functions cost through the registry, as templates call them:
// - "replace": replace(t, "ipsum", "IPSUM!") on a 1 MB text of words, where
//   the word comes about 37,000 times;
// - "format": format(x, 10, 2) of a number with 5 decimals.
//
// bench/text_funcs_peers.sh sets them beside PHP's str_replace and
// sprintf("%10.2f").
#include <benchmark/benchmark.h>

#include <string>

#include "engine/funcs/library/function_library.h"
#include "engine/funcs/registry/zen_funcs.h"

namespace {

ZenFuncs& Registry() {
  static ZenFuncs registry(FunctionFamilies());
  return registry;
}

// About 1 MB of "lorem ipsum dolor sit amet, " and its like.
std::string MegabyteOfWords() {
  static const char* const kWords[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "adipiscing "};
  std::string text;
  for (size_t i = 0; text.size() < 1024 * 1024; ++i) text += kWords[i % 7];
  return text;
}

void Replace(benchmark::State& state) {
  const std::string words = MegabyteOfWords();
  ZenItem text(words.c_str(), static_cast<int>(words.size())), search("ipsum"), replacement("IPSUM!"), result;
  PositionalArguments arguments(3, -1, -1);
  arguments.Set(0, text);
  arguments.Set(1, search);
  arguments.Set(2, replacement);
  for (auto _ : state) {
    if (!Registry().CallPositional("replace", result, arguments)) state.SkipWithError("not called");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(words.size()));
}
BENCHMARK(Replace)->Name("replace");

void Format(benchmark::State& state) {
  ZenItem number(3.14159, 5), width(10.0, 0), decimals(2.0, 0), result;
  PositionalArguments arguments(3, -1, -1);
  arguments.Set(0, number);
  arguments.Set(1, width);
  arguments.Set(2, decimals);
  for (auto _ : state) {
    if (!Registry().CallPositional("format", result, arguments)) state.SkipWithError("not called");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(Format)->Name("format");

}  // namespace
