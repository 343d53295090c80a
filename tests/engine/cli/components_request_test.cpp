// Handlers of HTTP methods declared in the application's "/_components.xml",
// on the whole engine of an instance: through `strovane-cli request` (one
// engine per request), and in this process for several requests to one
// engine, whose registry then shows what it resolved on "/sysinfo".
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/cli/cli_engine.h"
#include "engine/cli/cli_host.h"
#include "platform/process/process_run.h"
#include "tests/fakes/cli_answer.h"
#include "tests/fakes/scoped_registry.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr int kTimeoutMs = 30000;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

class ComponentsRequest : public ::testing::Test {
 protected:
  ComponentsRequest() {
    std::filesystem::create_directories(dir_ / "pages");
    dir_.Write("pages/_components.xml",
               "<components>\n"
               "  <method id=\"http_propfind\" src=\"/dav.zml\" auth=\"false\"/>\n"
               "  <method id=\"http_put\" src=\"/dav.zml\"/>\n"
               "  <method id=\"http_lock\" src=\"/dav.zml\" auth=\"no\"/>\n"
               "</components>\n");
    dir_.Write("pages/dav.zml", "dav answers ${request::method} for ${request::path}");
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
    entries_ = key + "]\n\"Source Directory\"=\"" + (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + dir_.path() +
               "\"\n" + key + "\\Database Contexts]\n";
    config_ = dir_.Write("config.reg", "Windows Registry Editor Version 5.00\n\n" + entries_);
  }

  // The answer of one engine process to `method` `path`, as on the wire.
  std::string CliRequest(const std::string& method, const std::string& path) {
    platform::ProcessOptions options;
    options.environment = std::vector<std::string>{"KESTRO_REGISTRY_CONFIG=" + config_,
                                                   "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
    const platform::ProcessResult result =
        platform::RunProcess({STROVANE_CLI, "--instance", instance_, "request", "-X", method, path}, kTimeoutMs, options);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
  }

  TempDir dir_;
  // A name of its own: its engine must not hand over to another test's.
  const std::string instance_ = "components" + std::to_string(getpid());
  std::string entries_;  // the instance's keys
  std::string config_;
};

TEST_F(ComponentsRequest, AMethodComponentRunsItsPageAndAuthDecidesOnTheLogin) {
  const std::string propfind = CliRequest("PROPFIND", "/docs");
  EXPECT_EQ(StatusLine(propfind), "HTTP/1.1 200 OK") << propfind;
  EXPECT_EQ(ReadCliAnswer(propfind).body, "dav answers PROPFIND for /docs") << propfind;

  const std::string put = CliRequest("PUT", "/docs");
  EXPECT_EQ(StatusLine(put), "HTTP/1.1 302 Moved") << put;
  EXPECT_TRUE(Has(put, "Location: /public/login.zml?method=PUT&target=")) << "no session: login first\n" << put;

  const std::string brew = CliRequest("BREW", "/docs");
  EXPECT_EQ(StatusLine(brew), "HTTP/1.1 405 Method Not Allowed") << brew;

  const std::string lock = CliRequest("LOCK", "/docs");
  EXPECT_EQ(StatusLine(lock).substr(0, 12), "HTTP/1.1 500") << lock;
  EXPECT_TRUE(Has(lock, "Invalid component attribute value")) << lock;
}

TEST_F(ComponentsRequest, TheRegistrysSysinfoPageShowsTheResolvedEntries) {
  ScopedRegistry registry(entries_);
  CliEngine engine(instance_, CliEngine::Role::kBeside);
  ASSERT_TRUE(engine.Start(stderr));
  const auto answer = [&](const char* method, const char* path) {
    CliHttpRequest request;
    request.method = method;
    request.path = path;
    CliHost host(request);
    engine.Global().ProcessRequest(host.ecb());
    return host.Answer();
  };
  // Start-up loaded the registry without noting its file's state: the first
  // validation (this page, or the background thread's pass) loads it again.
  EXPECT_EQ(StatusLine(answer("GET", "/sysinfo/cache/_components.xml")), "HTTP/1.1 200 OK");
  EXPECT_EQ(StatusLine(answer("PROPFIND", "/docs")), "HTTP/1.1 200 OK");
  EXPECT_EQ(StatusLine(answer("BREW", "/docs")), "HTTP/1.1 405 Method Not Allowed");
  const std::string page = answer("GET", "/sysinfo/cache/_components.xml");
  EXPECT_EQ(StatusLine(page), "HTTP/1.1 200 OK") << page;
  EXPECT_TRUE(Has(page, "\nGCComponents data:\n  Hash has 2 entries in ")) << page;
  EXPECT_TRUE(Has(page, "    method    en@http_propfind     /dav.zml\n")) << page;
  EXPECT_TRUE(Has(page, "    (null)    en@http_brew\n")) << page;
}

}  // namespace
