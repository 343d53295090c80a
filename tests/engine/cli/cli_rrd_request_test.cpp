// The statistics graph pages through `strovane-cli request`, drawn by the
// real rrdtool from a database in the instance's log directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/stats/rrd/rrd_database.h"
#include "platform/process/process_run.h"
#include "tests/engine/core/stats/rrd/rrd_test_tools.h"
#include "tests/fakes/temp_dir.h"

namespace {

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Each test gets a temporary directory with a statistics database of its own, and each call of
// Request starts one strovane-cli process on it.
class CliRrdRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test's body, so a missing rrdtool gives this
    // one message instead of a failure for each page.
    ASSERT_FALSE(RrdToolPath().empty()) << "rrdtool is not installed (scripts/install-deps.sh)";
    std::filesystem::create_directories(log_dir_);
    RrdTool tool;
    tool.program = GStr(RrdToolPath().c_str());
    tool.log_directory = GStr(log_dir_.c_str());
    CreateRRD(tool, time(nullptr) - 3600);
    ASSERT_TRUE(std::filesystem::exists(log_dir_ + "/stats.rrd"));
  }

  // The answer to `path`, as it would go on the wire. The instance has a
  // name of its own: its engine must not hand over to or from another test's.
  std::string Request(const std::string &path) {
    // The bracket stays open on purpose: the configuration closes it once with "]" for the
    // instance's own values and once with "\Database Contexts]" for the subkey.
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
    const std::string config = "Windows Registry Editor Version 5.00\n\n" + key + "]\n\"Source Directory\"=\"" +
                               (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + log_dir_ + "\"\n\"rrdtool\"=\"" +
                               RrdToolPath() + "\"\n" + key + "\\Database Contexts]\n";
    // No page is written here, so the answers below "/sysinfo/rrd" come from the engine itself and
    // not from the source directory.
    std::filesystem::create_directories(dir_ / "pages");
    platform::ProcessOptions options;
    options.environment = std::vector<std::string>{"KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", config),
                                                   "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
    const platform::ProcessResult result =
        platform::RunProcess({STROVANE_CLI, "--instance", instance_, "request", path}, 30000, options);
    // EXPECT, since ASSERT cannot be used in a function that returns a value. The command has to
    // end with 0 for the 404 answers too, as the tests for missing names also come through here.
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
  }

  // Must stay declared before log_dir_, which is built from it during initialisation.
  TempDir dir_;
  const std::string log_dir_ = dir_ / "logs";
  const std::string instance_ = "rrd" + std::to_string(getpid());
};

TEST_F(CliRrdRequestTest, TheIndexOffersTheSpansAndTheFourGraphs) {
  for (const char* path : {"/sysinfo/rrd/", "/sysinfo/rrd"}) {
    SCOPED_TRACE(path);
    const std::string answer = Request(path);
    // rfind with position 0 can match only at the very start, so it gives 0 when the answer begins
    // with this status line and npos otherwise.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_TRUE(Has(answer, "<title>Sysinfo: RRD Graphs</title>")) << answer;
    // The request names no span, so the bold link shows which one is the default; the image names
    // below carry the same "2h".
    EXPECT_TRUE(Has(answer, "<b><a href=\"?s=-2h\">2 hours</a></b>")) << answer;
    for (const char* image : {"reqs-2h.png", "queue-2h.png", "proc-2h.png", "cpu-2h.png"}) {
      EXPECT_TRUE(Has(answer, std::string("<img src=\"/sysinfo/rrd/") + image + "\">")) << image << "\n" << answer;
    }
  }
}

TEST_F(CliRrdRequestTest, EachGraphIsAPngOfTheAnnouncedLength) {
  // Four graphs with four different spans, so that one pass covers each graph and also spans other
  // than the default.
  for (const char* name : {"reqs-2h.png", "queue-26h.png", "proc-3mon.png", "cpu-12h.png"}) {
    SCOPED_TRACE(name);
    const std::string answer = Request(std::string("/sysinfo/rrd/") + name);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 400);
    const size_t body = answer.find("\r\n\r\n");
    // Fatal, because the two offsets below are computed from this position.
    ASSERT_NE(body, std::string::npos);
    // Two of the four separator bytes are kept, so the last header still ends in "\r\n" and can
    // match the patterns below; the body starts after all four.
    const std::string headers = answer.substr(0, body + 2);
    const std::string png = answer.substr(body + 4);
    EXPECT_TRUE(Has(headers, "Content-Type: image/png\r\n")) << headers;
    // Compares the announced length with the bytes that really arrived, which shows a picture cut
    // short or changed on its way through the output.
    EXPECT_TRUE(Has(headers, "Content-Length: " + std::to_string(png.size()) + "\r\n")) << headers;
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << "the PNG signature";
  }
}

// Before the background thread has stored the first minute there is no
// database: the graph says so instead of passing on rrdtool's failure.
TEST_F(CliRrdRequestTest, AGraphBeforeTheFirstMinuteSaysThereAreNoStatisticsYet) {
  // SetUp has already created the database, so the state before the first stored minute is made by
  // taking it away again.
  std::filesystem::remove(log_dir_ + "/stats.rrd");
  const std::string answer = Request("/sysinfo/rrd/reqs-2h.png");
  EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << answer;
  EXPECT_TRUE(Has(answer, "was not found: No statistics yet: the first minute is stored")) << answer;
  EXPECT_FALSE(Has(answer, "Exec of")) << answer;
}

TEST_F(CliRrdRequestTest, OtherNamesAreNotFound) {
  // Each name breaks one part of the pattern: no span, another extension, an unknown graph, and a
  // span followed by an encoded space and more text.
  for (const char* name : {"reqs.png", "reqs-2h.gif", "other.png", "reqs-2h%20--x.png"}) {
    SCOPED_TRACE(name);
    const std::string answer = Request(std::string("/sysinfo/rrd/") + name);
    EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << answer;
    // The name is expected as it was sent, so "%20" has to appear still encoded in the message.
    EXPECT_TRUE(Has(answer, "/sysinfo/rrd/" + std::string(name) + "</b> was not found: ")) << answer;
  }
}

}  // namespace
