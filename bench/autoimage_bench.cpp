// The autoimage renderer: a "button" with "Order" at 12 pt drawn to PNG
// bytes (font lookup, measuring, drawing, encoding), as one request asks.
// bench/autoimage_peers.sh sets PHP's gd drawing the same button beside it.
#include <benchmark/benchmark.h>

#include "engine/extfuncs/images/gd_image.h"
#include "engine/pages/autoimage/auto_image_bitmap.h"
#include "tests/fakes/scoped_registry.h"

namespace {

void BM_ButtonPng(benchmark::State& state) {
  const ScopedRegistry registry("");
  StartGdFontCache();
  size_t bytes = 0;
  for (auto _ : state) {
    AutoImageBitMap bitmap;
    bitmap.fields.type = "button";
    bitmap.fields.text = "Order";
    bitmap.Create();
    bytes = bitmap.image.size();
    benchmark::DoNotOptimize(bitmap.image.data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ButtonPng);

}  // namespace
