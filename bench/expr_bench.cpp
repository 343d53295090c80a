// What one expression costs, parsed and evaluated through a pooled driver:
// "warm" replays the text's compiled form from the thread's parse cache
// (parsed once before the loop), "cold" parses and evaluates it each time
// with the cache off. The variables lie in a "var" scope on a real scope
// stack; length() is a function of the installed registry. Each runs on one
// thread and on eight, each thread with its own thread object.
//
// bench/expr_peers.sh compares these figures with Lua and PHP.
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <string>

#include "engine/values/expr/lexer_pool.h"
#include "engine/values/expr/parse_cache.h"
#include "engine/values/expr/zen_lexer.h"
#include "engine/values/host/detached_request.h"
#include "engine/values/host/function_registry.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/model/zen_item.h"
#include "engine/values/scopes/gscope.h"
#include "engine/values/scopes/scope_stack.h"

namespace {

// The calling thread's object, made on first use and kept for the
// process: benchmark threads come and go while others still run.
class BenchThread : public ValuesThread {
 public:
  static BenchThread& Mine() {
    thread_local BenchThread mine;
    return mine;
  }

  ValuesRequest* GetRequest() override { return request_.get(); }
  int32_t GetLine() override { return -1; }
  void SetLine(int32_t) override {}
  int32_t AddLine(int32_t) override { return -1; }
  PagePartView* GetPagePart() override { return nullptr; }

  // The variables every expression reads, afresh.
  void SetVariables() {
    ScopeStack& stack = request_->GetScopeStack();
    Set(stack, "a", ZenItem(5.0, 0));
    Set(stack, "b", ZenItem(7.0, 0));
    Set(stack, "s", ZenItem("abc"));
    ZenItem hash;
    hash.SetHash();
    hash.SetHashItem(new ZenItem("x"), "name");
    Set(stack, "h", hash);
    // p.b.c: a path three deep.
    ZenItem inner, middle;
    inner.SetHash();
    inner.SetHashItem(new ZenItem(1.0, 0), "c");
    middle.SetHash();
    middle.SetHashItem(new ZenItem(inner), "b");
    Set(stack, "p", middle);
  }

 private:
  BenchThread() {
    static std::once_flag installed;
    std::call_once(installed, [] { InstallValuesThreadProvider(&BenchThread::Current); });
    request_->GetScopeStack().PushScope(scope_.get());
  }
  static ValuesThread* Current() { return &Mine(); }
  static void Set(ScopeStack& stack, const char* name, ZenItem value) { stack.SetVariable(name, &value, true); }

  refptr<DetachedRequest> request_ = new DetachedRequest();
  refptr<GScope> scope_ = new GScope("var");
};

// length(s): the characters of a text.
class BenchFunctions : public FunctionRegistry {
 public:
  bool Call(const char* name, ZenItem& result, ZenItem& arguments) override {
    if (strcmp(name, "length") != 0 || arguments.GetListCount() != 1) return false;
    result.SetNumber(static_cast<double>(strlen(arguments.GetListItem(0)->GetString())), 0);
    return true;
  }
  bool CallPositional(const char* name, ZenItem& result, const PositionalArguments& arguments) override {
    if (strcmp(name, "length") != 0 || arguments.Count() != 1) return false;
    result.SetNumber(static_cast<double>(strlen(arguments[0].GetString())), 0);
    return true;
  }
  GStr ListSignatures(const char* name) override { return strcmp(name, "length") == 0 ? "length(string)" : ""; }
};

BenchFunctions functions;

// The result read as callers read it: its type, then the bool, number or
// text that type gives (a loop condition reads the bool, an expansion the text).
void ReadResult(const ZenItem& result) {
  switch (result.GetType()) {
    case ZEN_BOOL:
      benchmark::DoNotOptimize(result.GetBool());
      break;
    case ZEN_NUMBER:
      benchmark::DoNotOptimize(result.GetNumber());
      break;
    default:
      benchmark::DoNotOptimize(result.GetString());
  }
}

void Evaluate(benchmark::State& state, const char* text, bool warm) {
  if (state.thread_index() == 0) {
    InstallFunctionRegistry(&functions);
    ParseCache::SetEnabled(warm);
  }
  BenchThread& thread = BenchThread::Mine();
  thread.SetVariables();
  if (warm) {
    PooledLexer lexer;
    lexer->Parse(text);
  }
  for (auto _ : state) {
    PooledLexer lexer;
    lexer->Parse(text);
    ReadResult(lexer->GetResult());
    if (lexer->GetError()) {
      state.SkipWithError(lexer->GetError()->GetDebugInfo().c_str());
      break;
    }
  }
  if (state.thread_index() == 0) ParseCache::SetEnabled(true);
}

struct Expression {
  const char* name;
  const char* text;
};

// The seven compared with the peers, then a deeper path and a long
// condition, and a constant: what entering and leaving a parse costs alone.
constexpr Expression kExpressions[] = {
    {"lookup", "a"},
    {"member", "h.name"},
    {"arithmetic", "a*2+b/3"},
    {"concatenation", "s + 'x'"},
    {"comparison", "a < b && s == 'abc'"},
    {"call", "length(s)"},
    {"assignment", "x = a + 1"},
    {"path", "p.b.c"},
    {"condition20", "a >= 1 && b < 10 && h.name != 'y' ? a * 2 : -b"},  // 20 tokens
    {"constant", "1"},
};

const bool registered = [] {
  for (const Expression& expression : kExpressions) {
    for (const bool warm : {true, false}) {
      const std::string name = std::string(warm ? "warm/" : "cold/") + expression.name;
      benchmark::RegisterBenchmark(name.c_str(), Evaluate, expression.text, warm)->Threads(1)->Threads(8);
    }
  }
  return true;
}();

}  // namespace
