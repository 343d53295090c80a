// The engine's XML parser beside libxml2 on one generated 1 MB document:
// from memory (LoadText against xmlReadMemory) and from a file (LoadFile
// against xmlReadFile), each building the whole tree and freeing it; and
// the copy of a loaded model's tree (XMLTree::Clone, which checks every node
// first, against xmlCopyDoc), copied and freed. Run with
// --benchmark_repetitions=10 for the spread.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/objects/xml/xml_node.h"
#include "engine/objects/xml/xml_tree.h"

namespace {

// Records of a model file: elements with attributes, texts with
// references, CDATA and comments, nested four deep; about 1 MB.
const std::string& Document() {
  static const std::string document = [] {
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<catalogue id=\"c\">\n";
    for (int i = 0; text.size() < 1024 * 1024; ++i) {
      const std::string n = std::to_string(i);
      text += "  <!-- record " + n + " -->\n  <record id=\"r" + n + "\" uid='u" + n +
              "' type=\"delivery\" state=\"open\">\n"
              "    <source path=\"/data/in/" + n + ".dat\" size=\"" + std::to_string(i * 37 % 100000) +
              "\"/>\n    <note lang=\"de\">Lieferung &amp; Abholung &lt;" + n +
              "&gt; &#65;&#x42;</note>\n    <payload><![CDATA[raw <bytes> & more]]></payload>\n"
              "    <route><hop host=\"ftp.example.org\" port=\"21\"><retry count=\"3\"/></hop></route>\n"
              "  </record>\n";
    }
    return text + "</catalogue>\n";
  }();
  return document;
}

// The document written once to a temporary file, removed at exit.
const std::string& DocumentFile() {
  static const std::string path = [] {
    char name[] = "/tmp/kestro_xml_bench_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, Document().data(), Document().size()) != static_cast<ssize_t>(Document().size())) {
      std::abort();
    }
    close(fd);
    std::atexit([] { unlink(DocumentFile().c_str()); });
    return std::string(name);
  }();
  return path;
}

void BM_EngineLoadText(benchmark::State& state) {
  for (auto _ : state) {
    refptr<XMLInternalTree> tree = new XMLInternalTree();
    tree->Load(Document().c_str());
    benchmark::DoNotOptimize(tree->GetRoot());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Document().size()));
}
BENCHMARK(BM_EngineLoadText)->Unit(benchmark::kMillisecond);

void BM_Libxml2ReadMemory(benchmark::State& state) {
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(Document().data(), static_cast<int>(Document().size()), "bench.xml", nullptr, 0);
    if (!doc) state.SkipWithError("libxml2 refused the document");
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Document().size()));
}
BENCHMARK(BM_Libxml2ReadMemory)->Unit(benchmark::kMillisecond);

void BM_EngineLoadFile(benchmark::State& state) {
  const std::string& path = DocumentFile();
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "rb");
    refptr<XMLTree> tree = new XMLTree(nullptr);
    tree->SetRoot(std::make_unique<XMLNode>(tree.get()));
    tree->SetLineCount(1);
    tree->GetRoot()->LoadFile(file);
    std::fclose(file);
    benchmark::DoNotOptimize(tree->GetRoot());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Document().size()));
}
BENCHMARK(BM_EngineLoadFile)->Unit(benchmark::kMillisecond);

void BM_Libxml2ReadFile(benchmark::State& state) {
  const std::string& path = DocumentFile();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
    if (!doc) state.SkipWithError("libxml2 refused the document");
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Document().size()));
}
BENCHMARK(BM_Libxml2ReadFile)->Unit(benchmark::kMillisecond);

// A model's tree of the document as XMLModel loads it.
refptr<XMLTree> LoadedTree() {
  FILE* file = std::fopen(DocumentFile().c_str(), "rb");
  refptr<XMLTree> tree = new XMLTree(nullptr);
  tree->Load(file);
  std::fclose(file);
  return tree;
}

void BM_EngineTreeClone(benchmark::State& state) {
  const refptr<XMLTree> tree = LoadedTree();
  for (auto _ : state) {
    refptr<XMLTree> copy = tree->Clone();
    benchmark::DoNotOptimize(copy->GetRoot());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Document().size()));
}
BENCHMARK(BM_EngineTreeClone)->Unit(benchmark::kMillisecond);

void BM_Libxml2CopyDoc(benchmark::State& state) {
  xmlDocPtr doc = xmlReadFile(DocumentFile().c_str(), nullptr, 0);
  if (!doc) state.SkipWithError("libxml2 refused the document");
  for (auto _ : state) {
    xmlDocPtr copy = xmlCopyDoc(doc, 1);
    benchmark::DoNotOptimize(copy);
    xmlFreeDoc(copy);
  }
  xmlFreeDoc(doc);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Document().size()));
}
BENCHMARK(BM_Libxml2CopyDoc)->Unit(benchmark::kMillisecond);

}  // namespace
