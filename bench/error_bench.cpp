// Costs on the hot paths of errors: refptr copies (every value passed in the
// evaluator), building a coded error, and raising and catching an assertion.
#include <benchmark/benchmark.h>

#include <memory>

#include "common/refptr.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"

namespace {

class Counted : public RefBase_TS {};

void BM_RefptrCopy(benchmark::State& state) {
  refptr<Counted> held = new Counted;
  for (auto _ : state) {
    refptr<Counted> copy = held;
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_RefptrCopy);

void BM_RefptrCopyContended(benchmark::State& state) {
  static Counted* shared = [] {
    auto* object = new Counted;
    object->AddRef();  // kept for the whole run
    return object;
  }();
  refptr<Counted> held = shared;
  for (auto _ : state) {
    refptr<Counted> copy = held;
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_RefptrCopyContended)->Threads(1)->Threads(4);

void BM_CodedErrorWithAttribute(benchmark::State& state) {
  for (auto _ : state) {
    refptr<GErrMsg> error = new GErrMsg('W', 1, nullptr, "bench:1");
    error->SetAttr("expr", "x != 0");
    benchmark::DoNotOptimize(error->GetDetails().c_str());
  }
}
BENCHMARK(BM_CodedErrorWithAttribute);

// Without an application nothing is logged: this is the raise and catch alone.
void BM_RaiseAndCatchAssertion(benchmark::State& state) {
  for (auto _ : state) {
    try {
      ThrowAssertion("x != 0", "bench", 1);
    } catch (GFatalExc* raised) {
      std::unique_ptr<GFatalExc> owned(raised);
      benchmark::DoNotOptimize(owned.get());
    }
  }
}
BENCHMARK(BM_RaiseAndCatchAssertion);

}  // namespace
