// What a COM object costs as a value of the language, warm (the expression's
// compiled form replayed from the parse cache), on the test class of the
// COM tests (tests/fakes/com_test_class.h) with its recording of calls off,
// as a real object records nothing, one thread:
// - "call": o.Add(v.a, 2): member lookup, the access checks of the class,
//   the arguments as VARIANTs last first, Invoke, the result back;
// - "property": o.Size, a read-only property;
// - "constant": o.clrRed, a constant of the type library (the object is
//   not asked);
// - "selfcheck/class" and "selfcheck/access": the class's self-checks alone.
//
// bench/com_peers.sh sets them beside PHP's __call/__get and Lua's __index.
#include <benchmark/benchmark.h>

#include <mutex>

#include "engine/com/com_map.h"
#include "engine/com/gcom_obj_instance.h"
#include "engine/values/expr/lexer_pool.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/host/detached_request.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/fakes/com_test_class.h"

namespace {

// The benchmark thread's object, with "o" (a test object) and "v" (v.a = 5)
// in its "var" scope.
class ComBenchThread : public ValuesThread {
 public:
  static ComBenchThread& Mine() {
    thread_local ComBenchThread mine;
    return mine;
  }
  ValuesRequest* GetRequest() override { return request_.get(); }
  int32_t GetLine() override { return -1; }
  void SetLine(int32_t) override {}
  int32_t AddLine(int32_t) override { return -1; }
  PagePartView* GetPagePart() override { return nullptr; }

 private:
  ComBenchThread() {
    static std::once_flag installed;
    std::call_once(installed, [] {
      InstallValuesThreadProvider(&ComBenchThread::Current);
      com_test::RegisterTestClasses();
      com_test::Recording() = false;
    });
    ScopeStack& stack = request_->GetScopeStack();
    stack.PushScope(scope_.get());
    ZenItem object;
    object.SetObject(ApplicationComMap().FindCOMClass("KTest.Object")->CreateInstance(CLSCTX_INPROC_SERVER).get());
    stack.SetVariable("o", &object, true);
    ZenItem values;
    values.SetHash();
    values.SetHashItem(new ZenItem(5.0, 0), "a");
    stack.SetVariable("v", &values, true);
  }
  static ValuesThread* Current() { return &Mine(); }

  refptr<DetachedRequest> request_ = new DetachedRequest();
  refptr<GScope> scope_ = new GScope("var");
};

void Evaluate(benchmark::State& state, const char* text) {
  ComBenchThread::Mine();
  {
    PooledLexer lexer;
    lexer->Parse(text);  // warm: compiled once before the loop
  }
  for (auto _ : state) {
    PooledLexer lexer;
    lexer->Parse(text);
    benchmark::DoNotOptimize(lexer->GetResult().GetNumber());
    if (lexer->GetError()) {
      state.SkipWithError(lexer->GetError()->GetDebugInfo().c_str());
      break;
    }
  }
}

// The class's full self-check alone, which visits every member of the
// table (45 entries here), and the check every access runs twice.
void SelfCheck(benchmark::State& state) {
  ComBenchThread::Mine();
  const refptr<GComClass> klass = ApplicationComMap().FindCOMClass("KTest.Object");
  for (auto _ : state) klass->CheckSanity();
}
BENCHMARK(SelfCheck)->Name("selfcheck/class");

void AccessCheck(benchmark::State& state) {
  ComBenchThread::Mine();
  const refptr<GComClass> klass = ApplicationComMap().FindCOMClass("KTest.Object");
  for (auto _ : state) klass->CheckAccessSanity();
}
BENCHMARK(AccessCheck)->Name("selfcheck/access");

BENCHMARK_CAPTURE(Evaluate, call, "o.Add(v.a, 2)")->Name("com/call");
BENCHMARK_CAPTURE(Evaluate, property, "o.Size")->Name("com/property");
BENCHMARK_CAPTURE(Evaluate, constant, "o.clrRed")->Name("com/constant");

}  // namespace
