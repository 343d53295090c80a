// Script blocks served by mod_strovane in a real Apache httpd: clients that
// all hit a looping script get their script errors at the time limit, and
// the server goes on answering.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "tests/engine/httpd/module/apache_engine_suite.h"

namespace {

// Lets a number of clients run an endless script at once and checks that each gets the time limit
// error, then that a plain script still works. The constant serves as the size passed to
// StartServer and as the number of parallel requests. Prepare writes both pages and the settings
// before the server answers Get.
constexpr int kClients = 16;

class ScriptTagApache : public ApacheEngineSuite {
 protected:
  static void SetUpTestSuite() { StartServer(kClients, Prepare); }

  static void Prepare(EngineInstance& instance) {
    const std::string pages = *dir_ / (instance.name() + "-pages/public");
    std::filesystem::create_directories(pages);
    std::ofstream(pages + "/loop.zml") << "<zscript language=\"JScript\">while (true) {}</zscript>";
    std::ofstream(pages + "/hello.zml") << "<zscript language=\"JScript\">Write('hello ' + (1 + 2))</zscript>";
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance.name();
    // The dword is hexadecimal, so 00000010 is 16, the same as kClients. The text then opens the
    // instance's Param section itself, so the two-second limit lands there and not beside the
    // first value.
    instance.WriteSettings("\"userlimit\"=dword:00000010\n" + key + "\\Param]\n\"script_time_limit\"=\"2\"\n");
  }
  static Answer Get(const std::string& path) {
    const ProgramRun run = Curl({"-D-", server_->Url("/app" + path)});
    EXPECT_EQ(run.status, 0) << path;
    return SplitAnswer(run.out);
  }
};

TEST_F(ScriptTagApache, LoopingScriptsEndAtTheirLimitAndTheServerGoesOn) {
  std::vector<std::future<Answer>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::async(std::launch::async, [] { return Get("/public/loop.zml"); }));
  }
  for (int i = 0; i < kClients; ++i) {
    const Answer answer = clients[static_cast<size_t>(i)].get();
    EXPECT_NE(answer.body.find("S024"), std::string::npos) << i << answer.head << answer.body;
    EXPECT_NE(answer.body.find("time limit"), std::string::npos) << i;
  }
  // This request starts after all looping clients have their answers, so it shows what state they
  // left the server in.
  const Answer hello = Get("/public/hello.zml");
  EXPECT_EQ(hello.StatusLine(), "HTTP/1.1 200 OK") << hello.head;
  EXPECT_EQ(hello.body, "hello 3");
}

}  // namespace
