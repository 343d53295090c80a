// The per-file decisions of the main loop: choosing the response action for a
// status, and one processing pass over many sections with nothing to do.
#include <benchmark/benchmark.h>

#include "service/config/response_action.h"
#include "service/sections/section_pass.h"

namespace {

class NoValues final : public GSectionValues {
 public:
  int Count() const override { return 2; }
  GStr Name(int index) const override { return index == 0 ? "directory" : "url"; }
  // Every name other than "directory" gets the text "null", including names that Name() does not
  // list.
  GStr String(const GStr& name) const override { return name == "directory" ? "/in" : "null"; }
  uint32_t Dword(const GStr&) const override { return 0; }
};

void BM_FindAction(benchmark::State& state) {
  GResponseActionList list;
  list.Append("200", "delete");
  list.Append("201-299", "move done");
  list.Append("400-499", "move rejected");
  list.Append("500-599", "retry 60 3, retry 600 5, beep 880 100");
  list.Append("500-", "move failed");
  int tries = 0;
  for (auto _ : state) {
    // 503 misses the first three ranges and falls within 500-599. The second argument cycles
    // through 1 to 10: tries 0 gives 1, 9 gives 10, and 10 gives 1 again.
    benchmark::DoNotOptimize(list.Find(503, tries++ % 10 + 1));
  }
}
BENCHMARK(BM_FindAction);

void BM_IdlePass(benchmark::State& state) {
  GSectionLists lists;
  // Names run s0, s1 and so on, so no two sections share one; each NoValues is a temporary, gone
  // when its statement ends.
  for (int i = 0; i < state.range(0); ++i) load_section(lists, NoValues(), "key", GStr::Format("s%d", i));
  time_t now = 1'800'000'000;
  // now stays fixed during the run, so this time remains 600 seconds ahead however many iterations
  // are made.
  for (auto& section : lists.active) section->next_rescan = now + 600;
  for (auto _ : state) {
    benchmark::DoNotOptimize(process_sections(lists, now));
    benchmark::DoNotOptimize(next_due_time(lists));
  }
  // Counts sections, not passes: with Arg(1000) one iteration adds 1000 items, which makes the two
  // sizes comparable per section.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IdlePass)->Arg(10)->Arg(1000);

}  // namespace
