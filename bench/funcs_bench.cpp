// What a call of a built-in function costs in the registry, with the run
// statistics as shipped (every fixed-count run counted and timed):
// - "call": a registered one-argument function on a 3-character string
//   through the positional entry, as the expression driver calls it
//   (typeof and defined), on one thread and on eight at once;
// - "variadic": count_defined_of(a, b, c), which is not timed;
// - "miss": a call no overload takes, through the call operator that then
//   makes S005 with the overloads of the name;
// - "unclocked": defined(s) on a registry whose clock costs nothing, to
//   show what the two clock readings of a timed run weigh.
//
// bench/funcs_peers.sh sets the one-argument calls beside Lua and PHP.
#include <benchmark/benchmark.h>

#include "engine/funcs/library/function_library.h"
#include "engine/funcs/registry/zen_funcs.h"
#include "engine/values/access/call_operators.h"

namespace {

ZenFuncs& Registry() {
  static ZenFuncs registry(FunctionFamilies());
  return registry;
}

class StoppedClock : public CallClock {
 public:
  int64_t Ticks() override { return 0; }
  double NanosPerTick() override { return 1; }
};

ZenFuncs& UnclockedRegistry() {
  static StoppedClock clock;
  static ZenFuncs registry(FunctionFamilies(), clock);
  return registry;
}

void CallOn(benchmark::State& state, ZenFuncs& registry, const char* name) {
  ZenItem text("abc"), result;
  result.AllowOwnScalar(true);  // as the driver's result register does
  PositionalArguments arguments(1, -1, -1);
  arguments.Set(0, text);
  for (auto _ : state) {
    if (!registry.CallPositional(name, result, arguments)) state.SkipWithError("not called");
    benchmark::DoNotOptimize(result);
  }
}

void Call(benchmark::State& state, const char* name) { CallOn(state, Registry(), name); }
BENCHMARK_CAPTURE(Call, typeof, "typeof")->Threads(1)->Threads(8);
BENCHMARK_CAPTURE(Call, defined, "defined")->Threads(1)->Threads(8);

void Unclocked(benchmark::State& state) { CallOn(state, UnclockedRegistry(), "defined"); }
BENCHMARK(Unclocked)->Name("unclocked/defined");

void Variadic(benchmark::State& state) {
  ZenItem a(1.0, 0), b, c("x"), result;
  PositionalArguments arguments(3, -1, -1);
  arguments.Set(0, a);
  arguments.Set(1, b);
  arguments.Set(2, c);
  ZenFuncs& registry = Registry();
  for (auto _ : state) {
    registry.CallPositional("count_defined_of", result, arguments);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(Variadic)->Name("variadic/count_defined_of");

void Miss(benchmark::State& state) {
  InstallFunctionRegistry(&Registry());
  ZenItem name, text("abc"), result;
  name.SetIdentifier("typeof");
  PositionalArguments arguments(2, -1, -1);
  arguments.Set(0, text);
  arguments.Set(1, text);
  for (auto _ : state) {
    zenop::FunctionCall(result, name, arguments);
    benchmark::DoNotOptimize(result);
    result.SetError(nullptr);
  }
  InstallFunctionRegistry(nullptr);
}
BENCHMARK(Miss)->Name("miss/typeof(string,string)");

}  // namespace
