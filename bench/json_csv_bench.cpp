// JSON and CSV through the registry as templates call them
// (bench/json_csv_peers.sh sets them beside PHP 8.2 and python3):
// - "json_decode": json_decode() of a 1 MB document of mixed nesting;
// - "json_encode": json_encode() of the value it gives;
// - "csv_decode": csv_decode() of a 1 MB file with a header line.
// The peers build the same texts by the same rules.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/funcs/library/function_library.h"
#include "engine/funcs/registry/zen_funcs.h"

namespace {

ZenFuncs& Registry() {
  static ZenFuncs registry(FunctionFamilies());
  return registry;
}

// Records of numbers, texts with escapes, bools, null and nested lists and
// objects, until the text holds 1 MB.
std::string JsonDocument() {
  std::string text = "[";
  for (int i = 0; text.size() < (1 << 20); ++i) {
    if (i) text += ",";
    const std::string n = std::to_string(i);
    text += "{\"id\":" + n + ",\"name\":\"item " + n + " \\\"quoted\\\" \\u00e9\",\"price\":" + n + ".25,\"ok\":true,"
            "\"none\":null,\"tags\":[\"a\",\"b\",\"c\"],\"nested\":{\"x\":[" + n + ",{\"y\":\"z\",\"w\":[1,2,[3]]}]}}";
  }
  return text + "]";
}

std::string CsvFile() {
  std::string text = "id,name,note,price\n";
  for (int i = 0; text.size() < (1 << 20); ++i) {
    const std::string n = std::to_string(i);
    text += n + ",item " + n + ",\"a, \"\"quoted\"\" note\"," + n + ".50\n";
  }
  return text;
}

void Call(benchmark::State& state, const char* name, ZenItem& argument) {
  PositionalArguments arguments(1, -1, -1);
  arguments.Set(0, argument);
  ZenItem result;
  for (auto _ : state) {
    if (!Registry().CallPositional(name, result, arguments)) state.SkipWithError("not called");
    benchmark::DoNotOptimize(result);
  }
}

void DecodeJson(benchmark::State& state) {
  ZenItem text(JsonDocument().c_str());
  Call(state, "json_decode", text);
}
BENCHMARK(DecodeJson)->Name("json_decode")->Unit(benchmark::kMicrosecond);

void EncodeJson(benchmark::State& state) {
  ZenItem text(JsonDocument().c_str());
  PositionalArguments arguments(1, -1, -1);
  arguments.Set(0, text);
  ZenItem value;
  Registry().CallPositional("json_decode", value, arguments);
  Call(state, "json_encode", value);
}
BENCHMARK(EncodeJson)->Name("json_encode")->Unit(benchmark::kMicrosecond);

void DecodeCsv(benchmark::State& state) {
  ZenItem text(CsvFile().c_str());
  Call(state, "csv_decode", text);
}
BENCHMARK(DecodeCsv)->Name("csv_decode")->Unit(benchmark::kMicrosecond);

}  // namespace
