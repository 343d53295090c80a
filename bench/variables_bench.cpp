// Costs of variables and calls in expressions: reading a variable four
// scopes down a five-deep stack, the same with a member after it (both with
// the test's thread object, and the read once more through a real per-thread
// object, which takes its lock to hand out the request), and a call of a
// registered function. Each iteration makes the identifier holder as the
// scanner does.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/values/access/call_operators.h"
#include "engine/values/access/variable_access.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"
#include "tests/fakes/fake_function_registry.h"
#include "tests/fakes/fake_thread_application.h"
#include "tests/fakes/fake_values_thread.h"

namespace {

// Between two tokens, without markers.
struct MidExpression : ScannerView {
  std::string_view GetTextAfterToken() const override { return " + 1"; }
  int GetStrictness() const override { return 0; }
};

// Five scopes; "page::order" (a hash with "total") lies in the outermost.
void FillFiveDeep(ScopeStack& stack) {
  for (const char* name : {"page", "request", "include", "proc", "loop"}) {
    const refptr<GScope> scope = new GScope(name);
    stack.PushScope(scope.get());
  }
  ZenItem total(129.5, 2);
  stack.SetVariable("page::order.total", &total, true);
}

void Read(ZenItem& holder, const char* name, const ScannerView& scanner) {
  holder.SetIdentifier(name);
  holder.SetSource(0, 11, 0);
  zenop::LookupVariable(holder, ';', scanner);
}

// Reads "page::order" through the installed thread object.
void ReadOrderRepeatedly(benchmark::State& state) {
  const MidExpression scanner;
  ZenItem holder;
  for (auto _ : state) {
    Read(holder, "page::order", scanner);
    benchmark::DoNotOptimize(holder.GetValue());
  }
}

void BM_LookupVariableFiveDeep(benchmark::State& state) {
  FakeValuesThread thread;
  FillFiveDeep(thread.request->GetScopeStack());
  ReadOrderRepeatedly(state);
}
BENCHMARK(BM_LookupVariableFiveDeep);

void BM_LookupAndMemberAccessFiveDeep(benchmark::State& state) {
  FakeValuesThread thread;
  FillFiveDeep(thread.request->GetScopeStack());
  const MidExpression scanner;
  ZenItem member;
  member.SetIdentifier("total");
  member.SetSource(12, 17, 0);
  ZenItem holder;
  for (auto _ : state) {
    Read(holder, "page::order", scanner);
    zenop::MemberAccess(holder, member, ';', scanner);
    benchmark::DoNotOptimize(holder.GetValue());
  }
}
BENCHMARK(BM_LookupAndMemberAccessFiveDeep);

// The per-thread object of this thread, for the values.
GThread* bench_thread = nullptr;
ValuesThread* BenchThread() { return bench_thread; }

void BM_LookupVariableThroughGThread(benchmark::State& state) {
  FakeThreadApplication application;
  application.next_request = new FakeThreadRequest();
  GThread thread(application);
  bench_thread = &thread;
  InstallValuesThreadProvider(&BenchThread);
  FillFiveDeep(application.next_request->scopes);
  ReadOrderRepeatedly(state);
  InstallValuesThreadProvider(nullptr);
  bench_thread = nullptr;
}
BENCHMARK(BM_LookupVariableThroughGThread);

void BM_FunctionCall(benchmark::State& state) {
  FakeValuesThread thread;
  thread.line = 1;
  FakeFunctionRegistry registry;
  registry.Register("double", "double(number)", [](ZenItem& result, ZenItem& arguments) {
    if (arguments.GetListCount() != 1) return false;
    result.SetNumber(arguments.GetListItem(0)->GetNumber() * 2, 0);
    return true;
  });
  ZenItem arguments;
  arguments.SetList();
  const ZenItem argument(21.0, 0);
  arguments.AddToList(&argument, nullptr, true);
  ZenItem result;
  for (auto _ : state) {
    result.SetIdentifier("double");
    result.SetSource(0, 6, 0);
    zenop::FunctionCall(result, result, arguments);
    benchmark::DoNotOptimize(result.GetValue());
  }
}
BENCHMARK(BM_FunctionCall);

}  // namespace
