// The MSXML functions in pages, as whole GETs of a started engine (an
// instance as strovane-cli makes it, the request handed over in-process by
// a test host), once per iteration:
// - "msxml_transform": msxml::transform of a 200 KB cached document with its
//   cached stylesheet, the result written into the response;
// - "msxml_parse_xml": msxml::parse_xml of a 1 MB text held by the page.
// bench/msxml_peers.sh sets them beside PHP 8.2's XSLTProcessor and
// DOMDocument::loadXML, which pay no request around them.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench/cli_bench_engine.h"
#include "platform/process/process_run.h"

namespace {

CliBenchEngine& Engine() {
  static CliBenchEngine engine("msxmlbench");
  static const bool started = [] {
    TempDir& dir = engine.dir();
    const platform::ProcessResult made = platform::RunProcess(
        {"/usr/bin/python3", std::string(BENCH_PAGES_DIR) + "/make_msxml_files.py", dir / "pages/public"}, 60000);
    if (made.exit_code != 0) CliBenchEngine::Fail("the files were not made: " + made.output);
    std::ofstream(dir / "pages/public/transform.zml")
        << "${msxml::transform(\"/public/catalog.xml\", \"/public/catalog.xsl\", [title => \"Today\"])}";
    std::stringstream big;
    big << std::ifstream(dir / "pages/public/big.xml").rdbuf();
    std::ofstream(dir / "pages/public/parse.zml") << "${var::d = msxml::parse_xml(\"" << big.str() << "\")}parsed";
    engine.Start();
    return true;
  }();
  (void)started;
  return engine;
}

void RunPage(benchmark::State& state, const char* url, const char* expected) {
  EcbTestHost host("GET", url);
  AskAsAb(host);
  const std::string first = Engine().Answer(host);
  if (first.find(expected) == std::string::npos) {
    state.SkipWithError(("unexpected page: " + first.substr(0, 400)).c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) bytes = Engine().Answer(host).size();
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_Transform(benchmark::State& state) { RunPage(state, "/public/transform.zml", "<td>Item 999 &amp; co</td>"); }
void BM_ParseXml(benchmark::State& state) { RunPage(state, "/public/parse.zml", "parsed"); }
BENCHMARK(BM_Transform)->Name("msxml_transform")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseXml)->Name("msxml_parse_xml")->Unit(benchmark::kMicrosecond);

}  // namespace
