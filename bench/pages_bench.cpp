// Page templates: parsing a 200 KB template into a page tree (bytes per
// second), and generating a prepared tree of 1,000 parts whose texts hold
// references (time per run), on the thread's request without control block
// (which ignores client disconnects), its output going to a capture buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/tree_generation.h"
#include "engine/pages/parser/template_parser.h"
#include "engine/pages/parts/tag_factory.h"

namespace {

// "ztag" is a tag that generates its body, as the tag framework's ztag does.
class BenchTag : public GPagePart {
 public:
  using GPagePart::GPagePart;
};

std::unique_ptr<GPagePart> MakeBenchTag(const GStr& name, GPagePart* parent, GPageTree& tree) {
  if (name.CompareNoCase("ztag") != 0) return nullptr;
  auto tag = parent ? std::make_unique<BenchTag>(parent) : std::make_unique<BenchTag>(tree);
  tag->SetTagName(GStr("ztag"));
  return tag;
}

// Lines as pages have them: markup, references, tags alone on their lines
// and tags inside lines, a tag spanning two lines.
std::string PageText(size_t size) {
  const std::string block =
      "<tr class=\"row\">\n"
      "  <ztag uid=\"12\" default_quoting=\"html\">\n"
      "    <td>$item.name</td><td>${item.price * 2}</td> <ztag/> text text text\n"
      "  </ztag>\n"
      "  <ztag a=\"x > y\" // a comment\n"
      "       b='z'/>\n"
      "</tr>\n";
  std::string text;
  while (text.size() < size) text += block;
  return text;
}

std::unique_ptr<GPageTree> Parse(std::string& text) {
  auto tree = std::make_unique<GPageTree>(GStr("/bench.zml"), GStr("/app/bench.zml"));
  FILE* file = fmemopen(text.data(), text.size(), "rb");
  TemplateParser(*tree, file, TemplateOptions{}).ParseFile();
  std::fclose(file);
  return tree;
}

void BM_ParseTemplate200KB(benchmark::State& state) {
  InstallTagFactory(MakeBenchTag);
  std::string text = PageText(200 * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(Parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  InstallTagFactory(nullptr);
}
BENCHMARK(BM_ParseTemplate200KB)->Unit(benchmark::kMillisecond);

void BM_GenerateThousandParts(benchmark::State& state) {
  InstallTagFactory(MakeBenchTag);
  std::string text;
  // 500 texts between 500 tags, each text and each tag body with references.
  for (int i = 0; i < 500; ++i) text += "<li>$x and ${y + 1}</li>\n<ztag>cell $[x] end</ztag>";
  std::unique_ptr<GPageTree> tree = Parse(text);
  tree->GetRoot()->Prepare();
  tree->GetRoot()->TakeTreeSanityBackup();

  refptr<GScope> variables = new GScope("var");
  ZenItem x("a <value>");
  ZenItem y(41.0, 0);
  variables->SetVariable("x", &x, false);
  variables->SetVariable("y", &y, false);
  GenerateEachIteration(state, *tree, *variables);
  InstallTagFactory(nullptr);
}
BENCHMARK(BM_GenerateThousandParts)->Unit(benchmark::kMicrosecond);

}  // namespace
