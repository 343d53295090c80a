// Costs of variable scopes on the paths every template takes: a dotted
// lookup through the request's scope stack, and saving and loading a
// session of 100 variables.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gts_scope.h"
#include "engine/values/scopes/scope_stack.h"

namespace {

// Five scopes; the order lies in the outermost one, with a list of lines.
struct FiveDeepStack {
  FiveDeepStack() {
    for (const char* name : {"page", "request", "include", "proc", "loop"}) {
      refptr<GScope> scope = new GScope(name);
      stack.PushScope(scope.get());
    }
    for (int i = 0; i < 4; ++i) {
      ZenItem price(9.5 + i, 2);
      stack.SetVariable(("page::order.lines.#" + std::to_string(i) + ".price").c_str(), &price, true);
    }
  }

  ScopeStack stack;
};

// "page::order.lines.#2.price": the scope found four entries down (each
// self-checked), then three members.
void BM_DottedLookupFiveDeep(benchmark::State& state) {
  FiveDeepStack setup;
  for (auto _ : state) benchmark::DoNotOptimize(setup.stack.GetVariable("page::order.lines.#2.price", 0));
}
BENCHMARK(BM_DottedLookupFiveDeep);

// The same path in the innermost scope, for the cost of the stack walk.
void BM_DottedLookupInnermost(benchmark::State& state) {
  FiveDeepStack setup;
  for (int i = 0; i < 4; ++i) {
    ZenItem price(9.5 + i, 2);
    setup.stack.SetVariable(("order.lines.#" + std::to_string(i) + ".price").c_str(), &price, true);
  }
  for (auto _ : state) benchmark::DoNotOptimize(setup.stack.GetVariable("order.lines.#2.price", 0));
}
BENCHMARK(BM_DottedLookupInnermost);

// A session as a shop keeps it: 40 texts, 30 numbers, 20 small lists, 10
// small hashes.
refptr<GTSScope> HundredVariableSession() {
  refptr<GTSScope> session = new GTSScope("session", false, false, true);
  for (int i = 0; i < 100; ++i) {
    const std::string name = "var" + std::to_string(i);
    ZenItem value;
    if (i < 40) {
      value.SetString(("some text of the session " + std::to_string(i)).c_str());
    } else if (i < 70) {
      value.SetNumber(i * 3.25, 2);
    } else if (i < 90) {
      value.SetList();
      for (int j = 0; j < 5; ++j) {
        const ZenItem element(j * 1.5, 1);
        value.AddToList(&element, ("item" + std::to_string(j)).c_str(), true);
      }
    } else {
      value.SetHash();
      for (int j = 0; j < 5; ++j) value.SetHashItem(new ZenItem("entry"), ("key" + std::to_string(j)).c_str());
    }
    session->SetVariable(name.c_str(), &value, false);
  }
  return session;
}

void BM_WriteSession100(benchmark::State& state) {
  const refptr<GTSScope> session = HundredVariableSession();
  std::ostringstream out;
  for (auto _ : state) {
    out.str(std::string());
    session->Write(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.str().size()));
}
BENCHMARK(BM_WriteSession100);

void BM_ReadSession100(benchmark::State& state) {
  std::ostringstream out;
  HundredVariableSession()->Write(out);
  const std::string form = out.str();
  const refptr<GTSScope> session = new GTSScope("session", false, false, true);
  for (auto _ : state) {
    std::istringstream in(form);
    benchmark::DoNotOptimize(session->Read(in));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * form.size()));
}
BENCHMARK(BM_ReadSession100);

}  // namespace
