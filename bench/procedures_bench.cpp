// Procedure calls: a page that calls a procedure of two arguments 1,000
// times, each call writing one html-escaped fragment (cpu time is per page
// of 1,000 calls). Real tags, generated as tree_generation.h says.
//
// bench/procedures_peers.sh sets it beside PHP rendering the same 1,000
// fragments through a function with htmlspecialchars.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/tree_generation.h"
#include "engine/pages/parser/template_parser.h"
#include "engine/pages/parts/tag_factory.h"
#include "engine/pages/tags/install_tags.h"

namespace {

constexpr char kPage[] =
    "<zprocdef name=\"item\"><zprocarg name=\"label\"/><zprocarg name=\"n\" value=\"0\"/>"
    "<zprocbody><li class=\"item\">$label #$n</li>\n</zprocbody></zprocdef>"
    "<zrepeat count=\"1000\"><@item label=\"Fish & <chips>\" n=\"$iter\"></zrepeat>";

void ProcCall1000(benchmark::State& state) {
  InstallTags();
  auto tree = std::make_unique<GPageTree>(GStr("/bench.zml"), GStr("/app/bench.zml"));
  std::string text = kPage;
  FILE* file = fmemopen(text.data(), text.size(), "rb");
  TemplateParser(*tree, file, TemplateOptions{}).ParseFile();
  std::fclose(file);
  tree->Prepare();
  refptr<GScope> variables = new GScope("var");
  GenerateEachIteration(state, *tree, *variables);
  state.SetItemsProcessed(state.iterations() * 1000);
  tree.reset();
  InstallTagFactory(nullptr);
}
BENCHMARK(ProcCall1000)->Name("proc_call_1000")->Unit(benchmark::kMicrosecond);

}  // namespace
