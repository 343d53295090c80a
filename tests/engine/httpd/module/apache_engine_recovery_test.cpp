// The engine served by mod_strovane in a real Apache httpd, restarted from
// its system-information pages while an operator edits its settings, or by a
// newer process of its instance (strovane-cli run, as Kestro would be): what
// httpd keeps serving without being restarted itself.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/cli/engine_process.h"
#include "tests/engine/httpd/module/engine_instance.h"
#include "tests/engine/httpd/module/http_exchange.h"
#include "tests/fakes/apache_server.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/text_count.h"

namespace {

class ApacheEngineRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<ApacheServer>(dir_.path(), instance_.ServerOptions(4));
    ASSERT_TRUE(server_->Start()) << server_->problem();
  }

  Answer Get(const std::string& path) { return SplitAnswer(Curl({"-D-", server_->Url(path)}).out); }

  // The overview page once `done` holds for it, or as it was after 60 s.
  Answer AwaitOverview(const std::function<bool(const Answer&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Answer page = Get("/app/sysinfo");
    while (!done(page) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      page = Get("/app/sysinfo");
    }
    return page;
  }

  // Confirms the restart form of the system-information pages.
  void RestartFromSysinfo() {
    static const std::regex token("name=\"token\" value=\"([0-9a-f]+)\"");
    const std::string form = Get("/app/sysinfo/restart").body;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(form, found, token)) << form;
    const Answer engaged = SplitAnswer(
        Curl({"-D-", "-d", "token=" + found[1].str() + "&confirm=true", server_->Url("/app/sysinfo/restart")}).out);
    ASSERT_NE(engaged.body.find("Application restart engaged!"), std::string::npos) << engaged.body;
  }

  static bool Healthy(const Answer& page) { return page.StatusLine() == "HTTP/1.1 200 OK"; }
  static bool Says(const Answer& page, const char* text) { return page.body.find(text) != std::string::npos; }

  TempDir dir_;
  EngineInstance instance_{dir_};
  std::unique_ptr<ApacheServer> server_;
};

// A restart with a misspelt value fails the start; once the value is mended
// the engine starts again on its own (its settings watch), not halted.
TEST_F(ApacheEngineRecoveryTest, AMendedSettingBringsTheApplicationBackWithoutRestartingHttpd) {
  ASSERT_TRUE(Healthy(Get("/app/sysinfo")));  // the engine has read its settings and watches them
  instance_.WriteSettings("\"Sorce Directory\"=\"/srv/pages\"\n");
  RestartFromSysinfo();
  const Answer failed = AwaitOverview([](const Answer& page) { return Says(page, "C002"); });
  EXPECT_EQ(failed.StatusLine(), "HTTP/1.1 500 Application Error") << instance_.ErrorLog();
  EXPECT_TRUE(Says(failed, "<h1>Initialization Error!</h1>")) << failed.body;

  instance_.WriteSettings("");
  const Answer back = AwaitOverview(Healthy);
  EXPECT_EQ(back.StatusLine(), "HTTP/1.1 200 OK") << back.body;
  EXPECT_FALSE(Says(back, "Application Halted!")) << back.body;
  EXPECT_TRUE(Says(back, "Restarted:")) << back.body;
  EXPECT_TRUE(Healthy(Get("/app/sysinfo/threads")));
}

// The note that the settings changed stays until a restart has read them.
TEST_F(ApacheEngineRecoveryTest, TheNoteOfChangedSettingsGoesWithTheRestartThatReadsThem) {
  static const char kNote[] = "Registry settings have been updated since last read!";
  ASSERT_TRUE(Healthy(Get("/app/sysinfo")));  // the engine has read its settings and watches them
  instance_.WriteSettings("\"#comment\"=\"read by nobody\"\n");
  const Answer noted = AwaitOverview([](const Answer& page) { return Says(page, kNote); });
  ASSERT_TRUE(Says(noted, kNote)) << noted.body;

  RestartFromSysinfo();
  const Answer restarted = AwaitOverview([](const Answer& page) { return Healthy(page) && Says(page, "Restarted:"); });
  ASSERT_TRUE(Says(restarted, "Restarted:")) << restarted.body;
  EXPECT_FALSE(Says(restarted, kNote)) << restarted.body;
}

// The older engine hands the instance over and stops serving it, and stays
// down when the newer process ends: two engines of one instance never both
// serve.
TEST_F(ApacheEngineRecoveryTest, TheEngineThatHandedOverStopsServingForGood) {
  static const char kHandedOver[] = "handed over to a newer process";
  ASSERT_TRUE(Healthy(Get("/app/sysinfo")));
  auto newer = std::make_unique<EngineProcess>(
      std::vector<std::string>{KESTRO_STROVANE_CLI, "--instance", instance_.name(), "run"}, instance_.environment());
  ASSERT_EQ(newer->ReadLine(), "running");

  const Answer handed = AwaitOverview([](const Answer& page) { return Says(page, kHandedOver); });
  EXPECT_EQ(handed.StatusLine(), "HTTP/1.1 500 Application Error") << instance_.ErrorLog();
  EXPECT_TRUE(Says(handed, kHandedOver)) << handed.body;
  const std::string log = instance_.ErrorLog();
  EXPECT_EQ(CountOccurrences(log, "handed over " + instance_.name() + ", pid "), 1) << log;

  newer->CloseInput();
  EXPECT_EQ(newer->ReadLine(), "stopped");
  EXPECT_EQ(newer->Wait(), 0);
  const Answer after = Get("/app/sysinfo");
  EXPECT_EQ(after.StatusLine(), "HTTP/1.1 500 Application Error");
  EXPECT_TRUE(Says(after, kHandedOver)) << after.body;
}

}  // namespace
