// The engine of internal URLs as the service meets it: the built module
// loaded into this process, a real engine started on an application of the
// test's own registry store, and files run through it across the port.
#include "service/delivery/internal/internal_engine.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/fakes/temp_dir.h"

namespace {

class InternalEngineModule : public ::testing::Test {
 protected:
  // The module's store is its own and keeps the files it first read, so the
  // application's settings lie in one directory for every test.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const TempDir& dir = *dir_;
    std::filesystem::create_directories(dir / "logs");
    std::filesystem::create_directories(dir / "pages");
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + application;
    const std::string config = dir.Write(
        "config.reg", "Windows Registry Editor Version 5.00\n\n" + key + "]\n\"Source Directory\"=\"" + dir / "pages" +
                          "\"\n\"Log Directory\"=\"" + dir / "logs" + "\"\n\n" + key + "\\Database Contexts]\n");
    setenv("KESTRO_REGISTRY_CONFIG", config.c_str(), 1);
    setenv("KESTRO_REGISTRY_STATE", (dir / "state.reg").c_str(), 1);
  }
  static void TearDownTestSuite() { delete dir_; }

  GInternalAnswer Deliver(const std::string& path, const std::string& body) {
    GInternalAnswer answer;
    std::string failure;
    EXPECT_TRUE(TheInternalEngine()->Deliver(path, body, nullptr, "application/x-www-form-urlencoded", answer,
                                             failure))
        << failure;
    return answer;
  }

  // Engines of one name hand over to each other, so the process has its own.
  static inline const std::string application = "Module" + std::to_string(getpid());
  static inline TempDir* dir_ = nullptr;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(InternalEngineModule, AFileReachesTheEngineAndItsAnswerComesBack) {
  GInternalEngine engine(GStr(application.c_str()), [] {}, KESTRO_INTERNAL_MODULE);
  const GInternalAnswer answer = Deliver("/sysinfo/threads?filename=t%2Etxt", "threads");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.status_text, "OK");
  EXPECT_EQ(answer.content_type.rfind("text/html", 0), 0u) << answer.content_type;
  EXPECT_TRUE(Has(answer.body, "<a href=\"/sysinfo\">Sysinfo</a>: Threads</h1>")) << answer.body;
}

// The operator's "exit" on the engine's restart page reaches the service's
// hook across the module's boundary; the page says so.
TEST_F(InternalEngineModule, TheRestartPagesExitReachesTheServicesHook) {
  int exits = 0;
  GInternalEngine engine(GStr(application.c_str()), [&exits] { ++exits; }, KESTRO_INTERNAL_MODULE);
  const std::string form = Deliver("/sysinfo/restart", "").body;
  const std::string marker = "name=\"token\" value=\"";
  const size_t at = form.find(marker);
  ASSERT_NE(at, std::string::npos) << form;
  const std::string token = form.substr(at + marker.size(), form.find('"', at + marker.size()) - at - marker.size());
  EXPECT_TRUE(Has(Deliver("/sysinfo/restart", "confirm=EXIT&token=" + token).body, "Application restart engaged!"));
  EXPECT_EQ(exits, 1);
}

TEST_F(InternalEngineModule, AnEngineThatDoesNotStartSaysWhyAndNoneRuns) {
  try {
    GInternalEngine engine(GStr(("NoSuchApplication" + std::to_string(getpid())).c_str()), [] {}, KESTRO_INTERNAL_MODULE);
    ADD_FAILURE() << "started";
  } catch (const GStr& message) {
    EXPECT_EQ(message.str().rfind("The Strovane engine of application 'NoSuchApplication", 0), 0u) << message.str();
    EXPECT_TRUE(Has(message.str(), "did not start:\n\t")) << message.str();
  }
  EXPECT_EQ(TheInternalEngine(), nullptr);
}

}  // namespace
