// What the page benchmarks share: a prepared page tree generated once per
// benchmark iteration on the thread's request without control block (which
// ignores client disconnects), under a scope of variables, its output going
// to a capture buffer.
#pragma once

#include <benchmark/benchmark.h>

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/request/request_layer.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/values/scopes/gscope.h"

// No trace files, no background thread, no parameters.
class BenchGlobal : public GGlobal {
 public:
  GStr GetLogDirectory() override { return GStr(); }
  int32_t GetTraceOptions() override { return 0; }
};

// Generates `tree` in every iteration of `state` with `variables` pushed;
// the last output's size is the counter "output_bytes".
inline void GenerateEachIteration(benchmark::State& state, GPageTree& tree, GScope& variables) {
  InstallRequestLayer();
  BenchGlobal global;
  refptr<ThreadRequest> thread_request = global.GetThread(true)->GetReq();
  auto* request = dynamic_cast<GHttpRequest*>(thread_request.get());
  request->PushScope(&variables);
  int64_t bytes = 0;
  for (auto _ : state) {
    refptr<GDataBuffer> output = new GDataBuffer();
    request->SetCapture(output.get());
    tree.GetRoot()->GenerateOutput(*request);
    request->SetCapture(nullptr);
    bytes = output->GetLength();
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
  request->PopScope();
}
