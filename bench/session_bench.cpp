// What sessions cost: a lookup of a cookie value among 10000 sessions (every
// request does one) and the creation of a session (two reads of the kernel's
// random source, the map insertion and the session scope).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/global/gglobal.h"
#include "engine/core/session/session_manager.h"

namespace {

void BM_SessionFind(benchmark::State& state) {
  GGlobal global(false, "bench");
  SessionManager manager(global);
  std::vector<std::string> cookies;
  for (int i = 0; i < state.range(0); ++i) {
    refptr<GSession> session = manager.Create(nullptr, 0, GStr("192.0.2.7"));
    cookies.push_back(session->GetId() + session->GetKey());
  }
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager.Find(cookies[next].c_str(), SessionManager::kTouchUnlessExpired));
    next = (next + 7919) % cookies.size();
  }
}
BENCHMARK(BM_SessionFind)->Arg(10000);

void BM_SessionCreate(benchmark::State& state) {
  GGlobal global(false, "bench");
  SessionManager manager(global);
  for (auto _ : state) benchmark::DoNotOptimize(manager.Create(nullptr, 0, GStr("192.0.2.7")));
}
BENCHMARK(BM_SessionCreate)->Unit(benchmark::kMicrosecond);

}  // namespace
