// Delivery to an internal URL end to end: the real "kestro interactive"
// program starts the Strovane engine of the application its sections name
// (an instance of the test's own on the test's registry store) and runs each
// file of the watched directory through it as a POST request.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/fakes/loop_drive.h"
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

// The application's login check answers a request without a session with a
// redirect to its login page, and the status 302 picks the section's action.
TEST_F(InternalDeliveryEndToEnd, AFileWithoutASessionIsSentToTheLoginPageAndThe302ActionRuns) {
  const std::string out = dir / "out";
  Start("/import.zml", "\"content-type\"=\"text/csv\"\n\"response302\"=\"move " + out + "\"\n");
  EXPECT_EQ(kestro.Count("Strovane engine of application '" + application + "' started"), 1u) << kestro.Log();
  dir.Write("in/a.csv", "a;b\n1;2\n");
  ASSERT_TRUE(kestro.WaitForLog("moving file")) << kestro.Log();
  EXPECT_EQ(kestro.Count("In drop: sending of 'a.csv' returned 302 Moved"), 1u) << kestro.Log();
  // The application is the root of its internal URLs, so its login page
  // lies at the root as through strovane-cli; the target is the path with
  // the file information query.
  EXPECT_EQ(kestro.Count("<a href=\"/public/login.zml?method=POST&amp;target="
                         "%2Fimport%2Ezml%3Ffilename%3Da%252Ecsv%26mtime%3D"),
            1u)
      << kestro.Log();
  EXPECT_EQ(kestro.Count("In drop: response 302 triggers action 'move " + out + "'"), 1u) << kestro.Log();
  EXPECT_EQ(ReadFile(dir / "out/a.csv"), "a;b\n1;2\n");

  // The engine shuts down with the program, its request log written out.
  EXPECT_TRUE(kestro.Stop());
  EXPECT_NE(kestro.Log().find("### KestroTest exits ###"), std::string::npos) << kestro.Log();
  const std::string requests = RequestLog();
  EXPECT_NE(requests.find(" 127.0.0.1 "), std::string::npos) << requests;
  EXPECT_NE(requests.find(" 302 "), std::string::npos) << requests;
  EXPECT_NE(requests.find("POST /import.zml?filename=a%2Ecsv&mtime="), std::string::npos) << requests;
  ExpectNoPasswordLogged();
}

// The system-information pages are the engine's own: a file delivered to the
// threads page from this host (inside the default address list) is answered
// 200, and the engine's request log has the page.
TEST_F(InternalDeliveryEndToEnd, AFileDeliveredToTheThreadsPageIsAnswered200) {
  const std::string out = dir / "out";
  Start("/sysinfo/threads", "\"response200\"=\"move " + out + "\"\n");
  dir.Write("in/t.txt", "threads");
  ASSERT_TRUE(kestro.WaitForLog("moving file")) << kestro.Log();
  EXPECT_EQ(kestro.Count("In drop: sending of 't.txt' returned 200 OK"), 1u) << kestro.Log();
  // Its links lead within the application, as strovane-cli shows them.
  EXPECT_EQ(kestro.Count("<a href=\"/sysinfo\">Sysinfo</a>: Threads</h1>"), 1u) << kestro.Log();
  EXPECT_EQ(ReadFile(dir / "out/t.txt"), "threads");

  EXPECT_TRUE(kestro.Stop());
  const std::string requests = RequestLog();
  EXPECT_NE(requests.find("POST /sysinfo/threads?filename=t%2Etxt&mtime="), std::string::npos) << requests;
  EXPECT_NE(requests.find(" 200 "), std::string::npos) << requests;
  ExpectNoPasswordLogged();
}

// Pages below /public/ need no login: the delivery runs the page, which
// finds the file's name in its input, and the service log shows its answer.
TEST_F(InternalDeliveryEndToEnd, AFileDeliveredToAPublicPageRunsIt) {
  const std::string out = dir / "out";
  fs::create_directories(dir / "pages/public");
  dir.Write("pages/public/import.zml", "imported '$input::filename'");
  Start("/public/import.zml", "\"content-type\"=\"text/csv\"\n\"response200\"=\"move " + out + "\"\n");
  dir.Write("in/a.csv", "a;b\n1;2\n");
  ASSERT_TRUE(kestro.WaitForLog("moving file")) << kestro.Log();
  EXPECT_EQ(kestro.Count("In drop: sending of 'a.csv' returned 200 OK"), 1u) << kestro.Log();
  EXPECT_EQ(kestro.Count("imported 'a.csv'"), 1u) << kestro.Log();
  EXPECT_EQ(ReadFile(dir / "out/a.csv"), "a;b\n1;2\n");
  EXPECT_TRUE(kestro.Stop());
  EXPECT_NE(RequestLog().find(" 200 "), std::string::npos) << RequestLog();
}

// The engine logs in with the credentials it finds in the raw headers. A
// login the application refuses (this one knows no users) counts against the
// client's abuse limit, 5 in 60 s: of seven files of a section with a user
// the seventh is refused with 503, while a section without a user, whose
// requests carry no credentials, is never refused.
TEST_F(InternalDeliveryEndToEnd, TheEngineReadsTheSectionsCredentialsFromTheRawHeaders) {
  const std::string actions = "\"initialdelay\"=dword:00000000\n\"response302\"=\"move " + dir / "redirected" +
                              "\"\n\"response503\"=\"move " + dir / "refused" + "\"\n";
  fs::create_directories(dir / "anonymous");
  kestro.Start("\"url\"=\"internal://op:pw-e2e@" + application + "/import.zml\"\n" + actions,
               EngineKeys() + KestroProcess::Section("anonymous", "\"directory\"=\"" + dir / "anonymous" +
                                                                      "\"\n\"url\"=\"internal://" + application +
                                                                      "/import.zml\"\n" + actions));
  for (int file = 1; file <= 7; ++file) dir.Write("anonymous/a" + std::to_string(file) + ".csv", "a");
  ASSERT_TRUE(kestro.WaitForLog("moving file", 7)) << kestro.Log();
  EXPECT_EQ(kestro.Count("In anonymous: response 302 triggers action"), 7u) << kestro.Log();

  for (int file = 1; file <= 7; ++file) dir.Write("in/u" + std::to_string(file) + ".csv", "u");
  ASSERT_TRUE(kestro.WaitForLog("moving file", 14)) << kestro.Log();
  EXPECT_EQ(kestro.Count("In drop: response 302 triggers action"), 6u) << kestro.Log();
  EXPECT_EQ(kestro.Count("In drop: response 503 triggers action"), 1u) << kestro.Log();
  EXPECT_EQ(kestro.Count("returned 503 Server Abuse"), 1u) << kestro.Log();

  EXPECT_TRUE(kestro.Stop());
  std::string engine_log;
  for (const auto& entry : fs::directory_iterator(dir / "logs")) {
    if (entry.path().filename().string().rfind("error_", 0) == 0) engine_log += ReadFile(entry.path());
  }
  EXPECT_NE(engine_log.find("Client '127.0.0.1' abuse rate"), std::string::npos) << engine_log;
  ExpectNoPasswordLogged();
}

// A removable drive's section may be the only one with an internal URL: the
// engine is there when the drive comes.
TEST_F(InternalDeliveryEndToEnd, TheEngineServesADrivesSectionWhenNoOtherSectionIsInternal) {
  const std::string image = dir / "usb.img";
  ASSERT_EQ(MakeExt4Image(image, "USB2"), "");
  const std::string stick = dir / "stick";
  fs::create_directories(stick);
  LoopDrive drive(image, stick);
  if (!drive.unavailable().empty()) GTEST_SKIP() << drive.unavailable();
  fs::create_directories(stick + "/in");
  dir.Write("stick/in/a.csv", "on the stick");
  ASSERT_TRUE(drive.Unmount());

  kestro.Start("\"url\"=\"null\"\n",
               EngineKeys() + KestroProcess::Section("stick", "\"volume\"=\"[USB2]\"\n\"directory\"=\"in\"\n"
                                                              "\"url\"=\"internal://" + application +
                                                                  "/import.zml\"\n\"initialdelay\"=dword:00000000\n"
                                                                  "\"response302\"=\"move " + dir / "delivered" +
                                                                  "\"\n"));
  EXPECT_EQ(kestro.Count("Strovane engine of application '" + application + "' started"), 1u) << kestro.Log();
  ASSERT_TRUE(drive.Mount()) << drive.unavailable();
  ASSERT_TRUE(kestro.WaitForLog("moving file")) << kestro.Log();
  EXPECT_EQ(kestro.Count("In stick: sending of 'a.csv' returned 302 Moved"), 1u) << kestro.Log();
  EXPECT_EQ(ReadFile(dir / "delivered/a.csv"), "on the stick");
  EXPECT_TRUE(kestro.Stop());
}

}  // namespace
