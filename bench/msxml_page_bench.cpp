// The MSXML functions in pages, as whole GETs of a started engine (an
// instance as strovane-cli makes it, the request handed over in-process by
// a test host), once per iteration:
// - "msxml_transform": msxml::transform of a 200 KB cached document with its
//   cached stylesheet, the result written into the response;
// - "msxml_parse_xml": msxml::parse_xml of a 1 MB text held by the page.
// bench/msxml_peers.sh sets them beside PHP 8.2's XSLTProcessor and
// DOMDocument::loadXML, which pay no request around them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/cli/cli_engine.h"
#include "platform/process/process_run.h"
#include "tests/fakes/ecb_test_host.h"
#include "tests/fakes/scoped_registry.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr char kInstance[] = "msxmlbench";

class MsxmlEngine {
 public:
  MsxmlEngine() {
    std::filesystem::create_directories(dir_ / "pages/public");
    std::filesystem::create_directories(dir_ / "logs");
    const platform::ProcessResult made = platform::RunProcess(
        {"/usr/bin/python3", std::string(BENCH_PAGES_DIR) + "/make_msxml_files.py", dir_ / "pages/public"}, 60000);
    if (made.exit_code != 0) Fail("the files were not made: " + made.output);
    std::ofstream(dir_ / "pages/public/transform.zml")
        << "${msxml::transform(\"/public/catalog.xml\", \"/public/catalog.xsl\", [title => \"Today\"])}";
    std::stringstream big;
    big << std::ifstream(dir_ / "pages/public/big.xml").rdbuf();
    std::ofstream(dir_ / "pages/public/parse.zml") << "${var::d = msxml::parse_xml(\"" << big.str() << "\")}parsed";
    const std::string key = std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\") + kInstance;
    registry_ = std::make_unique<ScopedRegistry>(key + "]\n\"Source Directory\"=\"" + (dir_ / "pages") +
                                                 "\"\n\"Log Directory\"=\"" + (dir_ / "logs") + "\"\n" + key +
                                                 "\\Database Contexts]\n");
    engine_ = std::make_unique<CliEngine>(kInstance, CliEngine::Role::kBeside);
    if (!engine_->Start(stderr)) Fail("the engine did not start");
  }
  GGlobal& global() { return engine_->Global(); }

 private:
  [[noreturn]] static void Fail(const std::string& why) {
    fprintf(stderr, "%s\n", why.c_str());
    abort();
  }

  TempDir dir_;
  std::unique_ptr<ScopedRegistry> registry_;
  std::unique_ptr<CliEngine> engine_;
};

MsxmlEngine& Engine() {
  static MsxmlEngine engine;
  return engine;
}

std::string Render(EcbTestHost& host) {
  host.ForgetAnswer();
  Engine().global().ProcessRequest(host.ecb());
  host.AwaitCompletions();
  return host.SentAnswer().body;
}

void RunPage(benchmark::State& state, const char* url, const char* expected) {
  EcbTestHost host("GET", url);
  host.SetVariable("REMOTE_ADDR", "127.0.0.1");
  host.SetVariable("SERVER_PROTOCOL", "HTTP/1.0");
  const std::string first = Render(host);
  if (first.find(expected) == std::string::npos) {
    state.SkipWithError(("unexpected page: " + first.substr(0, 400)).c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) bytes = Render(host).size();
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

void BM_Transform(benchmark::State& state) { RunPage(state, "/public/transform.zml", "<td>Item 999 &amp; co</td>"); }
void BM_ParseXml(benchmark::State& state) { RunPage(state, "/public/parse.zml", "parsed"); }
BENCHMARK(BM_Transform)->Name("msxml_transform")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseXml)->Name("msxml_parse_xml")->Unit(benchmark::kMicrosecond);

}  // namespace
