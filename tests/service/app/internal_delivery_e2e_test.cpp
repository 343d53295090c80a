// Delivery to an internal URL end to end: the real "kestro interactive"
// program starts the Strovane engine of the application its sections name
// (an instance of the test's own on the test's registry store) and runs each
// file of the watched directory through it as a POST request.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/service/app/kestro_process.h"

namespace {

namespace fs = std::filesystem;

class InternalDeliveryEndToEnd : public ::testing::Test {
 protected:
  // Engines of one name hand over to each other, so each test has its own.
  const std::string application = "E2e" + std::to_string(getpid());

  // The settings of the application: its log and page directories.
  std::string EngineKeys() const {
    fs::create_directories(dir / "logs");
    fs::create_directories(dir / "pages");
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + application;
    return key + "]\n\"Source Directory\"=\"" + dir / "pages" + "\"\n\"Log Directory\"=\"" + dir / "logs" + "\"\n" +
           key + "\\Database Contexts]\n";
  }
  // Starts the program with the section "drop" delivering to `path` of the
  // application as user "op" (password "pw-e2e"), and `more` value lines.
  void Start(const std::string& path, const std::string& more) {
    kestro.Start("\"url\"=\"internal://op:pw-e2e@" + application + path + "\"\n\"initialdelay\"=dword:00000000\n" +
                     more,
                 EngineKeys());
  }
  // The engine's request log of this month.
  std::string RequestLog() const {
    for (const auto& entry : fs::directory_iterator(dir / "logs")) {
      if (entry.path().filename().string().rfind("request_", 0) == 0) return ReadFile(entry.path());
    }
    return "";
  }
  // Neither the service's log nor any of the engine's logs holds the
  // password, plain or in the credentials' Base64 ("op:pw-e2e").
  void ExpectNoPasswordLogged() const {
    std::string logs = kestro.Log();
    for (const auto& entry : fs::directory_iterator(dir / "logs")) logs += ReadFile(entry.path());
    EXPECT_EQ(logs.find("pw-e2e"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("b3A6cHctZTJl"), std::string::npos) << logs;
  }

  TempDir dir;
  KestroProcess kestro{dir};
};

TEST_F(InternalDeliveryEndToEnd, EachFileIsAnsweredByTheEngineAndItsStatusPicksTheAction) {
  const std::string out = dir / "out";
  Start("/import.zml", "\"content-type\"=\"text/csv\"\n\"response404\"=\"move " + out + "\"\n");
  EXPECT_EQ(kestro.Count("Strovane engine of application '" + application + "' started"), 1u) << kestro.Log();
  dir.Write("in/a.csv", "a;b\n1;2\n");
  ASSERT_TRUE(kestro.WaitForLog("moving file")) << kestro.Log();
  // An engine without pages serves no path.
  EXPECT_EQ(kestro.Count("In drop: sending of 'a.csv' returned 404 Not Found"), 1u) << kestro.Log();
  EXPECT_EQ(kestro.Count("In drop: response 404 triggers action 'move " + out + "'"), 1u) << kestro.Log();
  EXPECT_EQ(ReadFile(dir / "out/a.csv"), "a;b\n1;2\n");

  // The engine shuts down with the program, its request log written out.
  EXPECT_TRUE(kestro.Stop());
  EXPECT_NE(kestro.Log().find("### KestroTest exits ###"), std::string::npos) << kestro.Log();
  const std::string requests = RequestLog();
  EXPECT_NE(requests.find(" 127.0.0.1 "), std::string::npos) << requests;
  EXPECT_NE(requests.find("POST /import.zml?filename=a%2Ecsv&mtime="), std::string::npos) << requests;
  ExpectNoPasswordLogged();
}

}  // namespace
