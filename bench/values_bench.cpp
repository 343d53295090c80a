// Costs of the value model on the paths every template output takes: a
// number's text form, a set through a holder whose value is shared (copy on
// write), and a lookup in a large hash.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/values/model/zen_hash.h"
#include "engine/values/model/zen_item.h"

namespace {

// Formatting: every iteration sets a new number, so the text is made anew.
void BM_NumberTextForm(benchmark::State& state) {
  ZenItem item;
  double x = 1234.5678;
  for (auto _ : state) {
    item.SetNumber(x, 2);
    benchmark::DoNotOptimize(item.GetString());
    x += 1.0;
  }
}
BENCHMARK(BM_NumberTextForm);

// The same number printed again: its text is kept.
void BM_NumberTextFormAgain(benchmark::State& state) {
  const ZenItem item(1234.5678, 2);
  for (auto _ : state) benchmark::DoNotOptimize(item.GetString());
}
BENCHMARK(BM_NumberTextFormAgain);

// A set through a holder whose value another holder shares: a new value is
// built and swapped in, the shared one stays.
void BM_CopyOnWriteSet(benchmark::State& state) {
  const ZenItem original(1.0, 0);
  for (auto _ : state) {
    ZenItem sharer(original);
    sharer.SetNumber(2.0, 0);
    benchmark::DoNotOptimize(sharer.GetValue());
  }
}
BENCHMARK(BM_CopyOnWriteSet);

// The same set on an unshared value: changed in place.
void BM_InPlaceSet(benchmark::State& state) {
  ZenItem item(1.0, 0);
  for (auto _ : state) {
    item.SetNumber(2.0, 0);
    benchmark::DoNotOptimize(item.GetValue());
  }
}
BENCHMARK(BM_InPlaceSet);

// A hash of 1000 entries and its keys.
struct ThousandKeys {
  ThousandKeys() {
    hash.SetHash();
    for (int i = 0; i < 1000; ++i) {
      keys.push_back("customer_" + std::to_string(i));
      hash.SetHashItem(new ZenItem(static_cast<double>(i), 0), keys.back().c_str());
    }
  }
  ZenItem hash;
  std::vector<std::string> keys;
};

void BM_HashLookup1000(benchmark::State& state) {
  const ThousandKeys data;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.hash.GetHash()->Find(data.keys[i]));
    i = (i + 7) % data.keys.size();
  }
}
BENCHMARK(BM_HashLookup1000);

// The same through the holder, as the language reads a member (a new reference).
void BM_HashFindMember1000(benchmark::State& state) {
  const ThousandKeys data;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(data.hash.FindMember(data.keys[i].c_str()));
    i = (i + 7) % data.keys.size();
  }
}
BENCHMARK(BM_HashFindMember1000);

}  // namespace
