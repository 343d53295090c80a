// The demo of `make run` (scripts/run-demo.sh), headless: Kestro delivers
// the files dropped into its inbox to the demo's application inside itself,
// which stores them in its SQLite database, and the private apache2 serves
// the list of them; Ctrl+C stops Kestro and apache2 and leaves nothing
// running. The pages quote for HTML what the files bring, take notes through
// their form, and store files that come from Kestro alone.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/demo/demo_process.h"
#include "tests/fakes/program_run.h"
#include "tests/fakes/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// curl -s with a limit, then `args`.
ProgramRun Curl(std::vector<std::string> args) {
  args.insert(args.begin(), {"curl", "-s", "--max-time", "60"});
  return RunProgram(args);
}

class DemoScript : public ::testing::Test {
 protected:
  // The directory of the test, where the server's account (www-data when
  // the test runs as root) reaches the demo's directory.
  DemoScript() { chmod(dir_.path().c_str(), 0755); }

  // Puts a file into the inbox whole, in one rename, as a finished program
  // would leave it.
  void Drop(const std::string& name, const std::string& contents) {
    const std::string staged = dir_.Write("staged", contents);
    fs::rename(staged, demo_.inbox() + "/" + name);
  }
  std::string ListPage() { return Curl({demo_.list_url()}).out; }
  // Waits until the list page holds `text`; the page as last fetched.
  std::string ListOnceItShows(const std::string& text) {
    std::string page;
    WaitUntil([&] { return (page = ListPage()).find(text) != std::string::npos; }, std::chrono::seconds(180));
    return page;
  }
  // Where the section moves a file delivered now.
  std::string DoneDir() const {
    const std::time_t now = std::time(nullptr);
    char month[16];
    std::strftime(month, sizeof month, "%Y/%m", std::localtime(&now));
    return demo_.demo_dir() + "/done/" + month;
  }
  // Ctrl+C, then nothing of the demo may run any more, and no process of it
  // failed on the way. Kestro's engine and httpd's serve instances of their
  // own: neither asked the other to hand over, which would leave one of them
  // down.
  void StopWithCtrlC() {
    EXPECT_EQ(demo_.Interrupt(), 130) << demo_.Output();
    EXPECT_EQ(demo_.ProcessesLeft(), "") << demo_.Output();
    std::string logs = ReadFile(demo_.demo_dir() + "/httpd/error.log") + ReadFile(demo_.demo_dir() + "/kestro.log");
    for (const auto& entry : fs::recursive_directory_iterator(demo_.demo_dir() + "/logs")) {
      if (entry.is_regular_file()) logs += ReadFile(entry.path());
    }
    for (const char* failure : {"Exception", "Segmentation fault", "exit signal", "Signalling previous process",
                                "handed over"}) {
      EXPECT_EQ(logs.find(failure), std::string::npos) << failure << "\n" << logs;
    }
  }

  TempDir dir_;
  DemoProcess demo_{dir_.path()};
};

TEST_F(DemoScript, DroppedFilesAreListedThroughApacheAndCtrlCLeavesNothingRunning) {
  ASSERT_TRUE(demo_.Start()) << demo_.Output();
  EXPECT_EQ(demo_.inbox(), demo_.demo_dir() + "/in");
  EXPECT_EQ(demo_.list_url().rfind("http://127.0.0.1:", 0), 0u) << demo_.list_url();
  // The script, Kestro and apache2 (its parent and its child) are found as
  // the demo's.
  const std::string running = demo_.ProcessesLeft();
  EXPECT_GE(std::count(running.begin(), running.end(), '\n'), 4) << running;

  Drop("first-report.csv", "station;value\n7;12.5\n");
  Drop("second-report.txt", "a second file\n");
  const std::string page = ListOnceItShows("second-report.txt");
  EXPECT_NE(page.find("first-report.csv"), std::string::npos) << page;
  EXPECT_NE(page.find("second-report.txt"), std::string::npos) << page;
  EXPECT_NE(page.find("station;value"), std::string::npos) << "the first line" << page;
  // After the answer 200 the section moves each file into the dated folders.
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(DoneDir() + "/second-report.txt") && fs::exists(DoneDir() + "/first-report.csv"); },
                        std::chrono::seconds(180)))
      << demo_.Output();
  EXPECT_EQ(ReadFile(DoneDir() + "/first-report.csv"), "station;value\n7;12.5\n");
  StopWithCtrlC();

  // The database stays for the next start.
  ASSERT_TRUE(demo_.Start()) << demo_.Output();
  const std::string again = ListPage();
  EXPECT_NE(again.find("first-report.csv"), std::string::npos) << again;
  EXPECT_NE(again.find("second-report.txt"), std::string::npos) << again;
  StopWithCtrlC();
}

TEST_F(DemoScript, ThePagesQuoteWhatFilesBringTakeNotesAndStoreFilesFromKestroOnly) {
  ASSERT_TRUE(demo_.Start()) << demo_.Output();
  Drop("<b>bold & co.txt", "<script>alert(1)</script>\nmore\n");
  const std::string page = ListOnceItShows("&lt;b&gt;bold &amp; co.txt");
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << page;
  EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
  EXPECT_EQ(page.find("<b>bold"), std::string::npos) << page;

  std::smatch link;
  ASSERT_TRUE(std::regex_search(page, link, std::regex("file\\.zml\\?id=([0-9]+)"))) << page;
  const std::string id = link[1];
  const std::string base = demo_.list_url();
  // The form's post is answered with the way back to the file's page.
  const ProgramRun posted = Curl({"-o", "/dev/null", "-w", "%{http_code} %{redirect_url}", "--data-urlencode",
                                  "file=" + id, "--data-urlencode", "text=<i>checked</i> & filed", base + "note.zml"});
  EXPECT_EQ(posted.out, "302 " + base + "file.zml?id=" + id);
  const std::string file_page = Curl({base + "file.zml?id=" + id}).out;
  EXPECT_NE(file_page.find("&lt;script&gt;alert(1)&lt;/script&gt;&#10;more"), std::string::npos) << file_page;
  EXPECT_NE(file_page.find("&lt;i&gt;checked&lt;/i&gt; &amp; filed"), std::string::npos) << file_page;
  EXPECT_EQ(file_page.find("<i>checked"), std::string::npos) << file_page;

  // A browser cannot store a file by posting it as Kestro does.
  const ProgramRun forged = Curl({"-o", "/dev/null", "-w", "%{http_code}", "--data-binary", "forged",
                                  base + "receive.zml?filename=forged.txt"});
  EXPECT_EQ(forged.out, "403");
  Drop("after.txt", "after the forged post\n");
  const std::string later = ListOnceItShows("after.txt");
  EXPECT_EQ(later.find("forged.txt"), std::string::npos) << later;
  StopWithCtrlC();
}

}  // namespace
