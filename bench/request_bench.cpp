// What a request object costs: making one on a control block with ten
// headers and reading them (without a background thread, so without its
// request-log line), and resolving "scope::name" through five scopes.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "tests/fakes/ecb_test_host.h"

namespace {

// No trace files, no background thread, no parameters.
class BenchGlobal : public GGlobal {
 public:
  GStr GetLogDirectory() override { return GStr(); }
  int32_t GetTraceOptions() override { return 0; }
};

std::string TenHeaders() {
  return "Host: example.org\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nAccept: text/html,*/*;q=0.8\r\n"
         "Accept-Language: de-DE,de;q=0.9,en;q=0.8\r\nAccept-Encoding: gzip, deflate\r\nConnection: keep-alive\r\n"
         "Cookie: session=0123456789abcde; lang=de\r\nReferer: https://example.org/start.zml\r\n"
         "Cache-Control: max-age=0\r\nX-Forwarded-For: 192.0.2.7\r\n";
}

void BM_RequestWithTenHeaders(benchmark::State& state) {
  BenchGlobal global;
  GThread* thread = global.GetThread(true);
  EcbTestHost host("GET", "/shop//basket.zml", "item=42");
  host.SetVariable("REMOTE_ADDR", "10.1.1.1");
  host.SetVariable("SERVER_PROTOCOL", "HTTP/1.1");
  host.SetVariable("URL", "/app");
  host.SetHeaders(TenHeaders());
  for (auto _ : state) {
    refptr<GHttpRequest> request = new GHttpRequest(host.ecb(), thread);
    request->ReadHeaders();
    benchmark::DoNotOptimize(request->GetCookie(GStr("session")));
    request->Completed();
  }
}
BENCHMARK(BM_RequestWithTenHeaders)->Unit(benchmark::kMicrosecond);

void BM_GetVariableThroughFiveScopes(benchmark::State& state) {
  BenchGlobal global;
  refptr<GHttpRequest> request = new GHttpRequest(nullptr, global.GetThread(true));
  const char* names[] = {"global", "application", "session", "request", "var"};
  for (const char* name : names) {
    refptr<GScope> scope = new GScope(name);
    ZenItem value(name);
    scope->SetVariable("x", &value, false);
    request->PushScope(scope.get());
  }
  const char* wanted = state.range(0) == 0 ? "global::x" : "x";
  for (auto _ : state) benchmark::DoNotOptimize(request->GetVariable(wanted, 0));
  while (request->GetScopeStack().GetDepth() > 0) request->PopScope();
}
// 0: the outermost of five scopes by name; 1: the innermost, unnamed.
BENCHMARK(BM_GetVariableThroughFiveScopes)->Arg(0)->Arg(1);

}  // namespace
