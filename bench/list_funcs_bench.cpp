// The list functions on bulk data, through the registry as templates call
// them (bench/list_funcs_peers.sh sets them beside PHP 8.2):
// - "sort": sort() of 10,000 shuffled numbers;
// - "split": split() of a 1 MB text at "," (1024 pieces allowed, as many
//   as the text has: the allowance is set high);
// - "join": join() of the pieces back into the 1 MB text;
// - "map": map(l, "x", "x*2") over 10,000 numbers, each round parsed and
//   evaluated in the request's scopes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "engine/funcs/library/function_library.h"
#include "engine/funcs/registry/zen_funcs.h"
#include "engine/values/scopes/gscope.h"
#include "tests/fakes/fake_values_thread.h"

namespace {

constexpr int kCount = 10000;

ZenFuncs& Registry() {
  static ZenFuncs registry(FunctionFamilies());
  return registry;
}

ZenItem ShuffledNumbers() {
  std::mt19937 random(42);
  ZenItem list;
  list.SetList();
  for (int i = 0; i < kCount; ++i) {
    const ZenItem number(static_cast<double>(random() % 1000000), 0);
    list.AddToList(&number, nullptr, true);
  }
  return list;
}

// About 1 MB of "<digits>," fields.
std::string CommaText() {
  std::string text;
  for (int i = 0; text.size() < (1 << 20); ++i) text += std::to_string(i * 7919 % 100000) + ",";
  text.pop_back();
  return text;
}

void Call(benchmark::State& state, const char* name, PositionalArguments& arguments) {
  ZenItem result;
  for (auto _ : state) {
    if (!Registry().CallPositional(name, result, arguments)) state.SkipWithError("not called");
    benchmark::DoNotOptimize(result);
  }
}

void Sort(benchmark::State& state) {
  ZenItem list = ShuffledNumbers();
  PositionalArguments arguments(1, -1, -1);
  arguments.Set(0, list);
  Call(state, "sort", arguments);
}
BENCHMARK(Sort)->Name("sort")->Unit(benchmark::kMicrosecond);

// split(text, ",", 1e9) over the 1 MB text.
struct SplitCall {
  SplitCall() : arguments(3, -1, -1) {
    arguments.Set(0, text);
    arguments.Set(1, separator);
    arguments.Set(2, most);
  }
  ZenItem text{CommaText().c_str()}, separator{","}, most{1e9, 0};
  PositionalArguments arguments;
};

void Split(benchmark::State& state) {
  SplitCall split;
  Call(state, "split", split.arguments);
}
BENCHMARK(Split)->Name("split")->Unit(benchmark::kMicrosecond);

void Join(benchmark::State& state) {
  SplitCall split;
  ZenItem pieces;
  Registry().CallPositional("split", pieces, split.arguments);
  PositionalArguments arguments(2, -1, -1);
  arguments.Set(0, pieces);
  arguments.Set(1, split.separator);
  Call(state, "join", arguments);
}
BENCHMARK(Join)->Name("join")->Unit(benchmark::kMicrosecond);

void Map(benchmark::State& state) {
  FakeValuesThread thread;
  thread.request->GetScopeStack().PushScope(new GScope("var"));
  InstallFunctionRegistry(&Registry());
  ZenItem list;
  list.SetList();
  for (int i = 0; i < kCount; ++i) {
    const ZenItem number(static_cast<double>(i), 0);
    list.AddToList(&number, nullptr, true);
  }
  ZenItem variable("x"), expression("x*2");
  PositionalArguments arguments(3, -1, -1);
  arguments.Set(0, list);
  arguments.Set(1, variable);
  arguments.Set(2, expression);
  Call(state, "map", arguments);
  InstallFunctionRegistry(nullptr);
}
BENCHMARK(Map)->Name("map")->Unit(benchmark::kMicrosecond);

}  // namespace
