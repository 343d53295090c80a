// Costs of the expression operators on holders, as the evaluator calls
// them: the result holder starts out holding the left operand, so every
// result is a new value.
#include <benchmark/benchmark.h>

#include "engine/values/model/zen_item.h"
#include "engine/values/operators/zen_operators.h"

namespace {

// 1.5 + 2.25
void BM_NumberAddition(benchmark::State& state) {
  const ZenItem left(1.5, 1), right(2.25, 2);
  for (auto _ : state) {
    ZenItem result(left);
    zenop::Add(result, left, right, false);
    benchmark::DoNotOptimize(result.GetValue());
  }
}
BENCHMARK(BM_NumberAddition);

// The same when the left operand's holder is the result and the only holder
// of its value: the sum is written in place, no value is made.
void BM_NumberAdditionInPlace(benchmark::State& state) {
  ZenItem sum(1.5, 1);
  const ZenItem right(2.25, 2);
  for (auto _ : state) {
    zenop::Add(sum, sum, right, false);
    benchmark::DoNotOptimize(sum.GetValue());
  }
}
BENCHMARK(BM_NumberAdditionInPlace);

// 'customer name: ' + 'Jane Doe'
void BM_StringConcatenation(benchmark::State& state) {
  const ZenItem left("customer name: "), right("Jane Doe");
  for (auto _ : state) {
    ZenItem result(left);
    zenop::Add(result, left, right, false);
    benchmark::DoNotOptimize(result.GetValue());
  }
}
BENCHMARK(BM_StringConcatenation);

// 'order-2024-0001' < 'order-2024-0002': a common prefix to walk.
void BM_StringComparison(benchmark::State& state) {
  const ZenItem left("order-2024-0001"), right("order-2024-0002");
  for (auto _ : state) {
    ZenItem result(left);
    zenop::Compare(result, left, zenop::kLess, right);
    benchmark::DoNotOptimize(result.GetValue());
  }
}
BENCHMARK(BM_StringComparison);

}  // namespace
