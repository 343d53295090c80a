// Control-flow tags: a zrepeat over a list of 1,000 items writing one
// html-escaped line per item, alone and with a zif/zelse choosing the line
// (1e9 / items_per_second is ns per item). Real tags, generated as
// tree_generation.h says.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/tree_generation.h"
#include "engine/pages/parser/template_parser.h"
#include "engine/pages/parts/tag_factory.h"
#include "engine/pages/tags/install_tags.h"

namespace {

constexpr int kItems = 1000;

std::unique_ptr<GPageTree> Prepared(std::string text) {
  auto tree = std::make_unique<GPageTree>(GStr("/bench.zml"), GStr("/app/bench.zml"));
  FILE* file = fmemopen(text.data(), text.size(), "rb");
  TemplateParser(*tree, file, TemplateOptions{}).ParseFile();
  std::fclose(file);
  tree->GetRoot()->Prepare();
  tree->GetRoot()->TakeTreeSanityBackup();
  return tree;
}

void GenerateLoop(benchmark::State& state, const char* page) {
  InstallTags();
  const std::unique_ptr<GPageTree> tree = Prepared(page);
  refptr<GScope> variables = new GScope("var");
  ZenItem items;
  items.SetList();
  for (int i = 0; i < kItems; ++i) {
    ZenItem item(GStr::Format("item <%d> & \"more\"", i).c_str());
    items.AddToList(&item, nullptr, true);
  }
  variables->SetVariable("items", &items, false);
  GenerateEachIteration(state, *tree, *variables);
  state.SetItemsProcessed(state.iterations() * kItems);
  InstallTagFactory(nullptr);
}

void BM_RepeatThousandItems(benchmark::State& state) {
  GenerateLoop(state, "<zrepeat array=\"var::items\" valuevar=\"item\">$item\n</zrepeat>");
}
BENCHMARK(BM_RepeatThousandItems)->Unit(benchmark::kMicrosecond);

void BM_RepeatThousandItemsWithIfElse(benchmark::State& state) {
  GenerateLoop(state,
               "<zrepeat array=\"var::items\" valuevar=\"item\">"
               "<zif cond=\"iter > 500\">late $item\n<zelse>early $item\n</zelse></zif></zrepeat>");
}
BENCHMARK(BM_RepeatThousandItemsWithIfElse)->Unit(benchmark::kMicrosecond);

}  // namespace
