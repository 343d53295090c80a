// The cost of one expression: scanning, parsing and evaluating "a.b + 1"
// with a pooled driver, "a" a hash in the innermost of two scopes (the
// test's thread object). And the same for a constant expression, to show
// what scanning and parsing alone cost.
#include <benchmark/benchmark.h>

#include "engine/values/expr/lexer_pool.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"
#include "tests/fakes/fake_values_thread.h"

namespace {

void ParseRepeatedly(benchmark::State& state, const char* text) {
  FakeValuesThread thread;
  for (const char* name : {"app", "var"}) {
    const refptr<GScope> scope = new GScope(name);
    thread.request->GetScopeStack().PushScope(scope.get());
  }
  ZenItem b(41.0, 0);
  thread.request->GetScopeStack().SetVariable("a.b", &b, true);
  for (auto _ : state) {
    PooledLexer lexer;
    lexer->Parse(text);
    benchmark::DoNotOptimize(lexer->GetResult().GetNumber());
    if (lexer->GetError()) state.SkipWithError("the expression failed");
  }
}

void BM_ParseAndEvaluateMemberPlusOne(benchmark::State& state) { ParseRepeatedly(state, "a.b + 1"); }
BENCHMARK(BM_ParseAndEvaluateMemberPlusOne);

void BM_ParseAndEvaluateConstants(benchmark::State& state) { ParseRepeatedly(state, "1.5 + 2.25 * 3"); }
BENCHMARK(BM_ParseAndEvaluateConstants);

}  // namespace
