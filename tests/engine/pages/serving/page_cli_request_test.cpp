// Pages of a page tree served by `strovane-cli request`: each run starts an
// engine of its own that loads the pages afresh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/response/response_headers.h"
#include "platform/process/process_run.h"
#include "tests/engine/pages/serving/page_tree.h"
#include "tests/fakes/cli_answer.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Runs the command line tool against a page tree in a temporary directory and checks the status
// line, headers and body of the answer it prints. The fixture's constructor writes the tree and a
// registry file that points the instance at it, then puts the registry paths into the child's
// environment. Request starts one process per call and parses its output. Since gtest builds a new
// fixture for each test, every test has its own tree and registry files.
constexpr int kTimeoutMs = 30000;

class PageCliRequest : public ::testing::Test {
 protected:
  PageCliRequest() {
    WritePageTree(dir_ / "pages");
    // Left without its closing bracket on purpose: the text below closes it once as the instance's
    // own section and once more as its "Database Contexts" subkey.
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
    const std::string config = "Windows Registry Editor Version 5.00\n\n" + key + "]\n\"Source Directory\"=\"" +
                               (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + dir_.path() + "\"\n" + key +
                               "\\Database Contexts]\n";
    options_.environment = std::vector<std::string>{"KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", config),
                                                    "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
  }

  // A page that takes longer than the first flush goes out chunked.
  using Answer = CliAnswer;
  // Options go before the path, as in {"-H", "If-Modified-Since: ...", "/public/show.zml"}. A
  // non-zero exit code is recorded but does not stop the test, so the output is still parsed.
  Answer Request(std::vector<std::string> options_and_path) {
    std::vector<std::string> command = {STROVANE_CLI, "--instance", instance_, "request"};
    command.insert(command.end(), options_and_path.begin(), options_and_path.end());
    const platform::ProcessResult result = platform::RunProcess(command, kTimeoutMs, options_);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return ReadCliAnswer(result.output);
  }

  TempDir dir_;
  // A name of its own: its engine must not hand over to another test's.
  const std::string instance_ = "pages" + std::to_string(getpid());
  platform::ProcessOptions options_;
};

TEST_F(PageCliRequest, PagesOfTheTreeAreAnsweredByTheirType) {
  // The query decodes y to <b>, and the page must quote it again, hence &lt;b&gt; below.
  const Answer shown = Request({"/public/show.zml?x=1&y=%3Cb%3E"});
  EXPECT_EQ(shown.status_line, "HTTP/1.1 200 OK") << shown.head;
  EXPECT_EQ(shown.body, ShownPage("1", "&lt;b&gt;"));

  const Answer directory = Request({"/public/sub"});
  EXPECT_EQ(directory.status_line, "HTTP/1.1 302 Moved") << directory.head;
  // With the line end in the pattern, the added slash must be the last character of a header line.
  EXPECT_NE(directory.head.find("/public/sub/\r\n"), std::string::npos) << directory.head;
  EXPECT_EQ(Request({"/public/sub/"}).body, "sub index\n");

  // No docs/a directory exists, so the handler in docs answers and sees the rest of the path,
  // /a/b.zml.
  EXPECT_EQ(Request({"/public/docs/a/b.zml"}).body, "handler for /a/b.zml\n");
  const Answer missing = Request({"/public/missing.zml"});
  EXPECT_EQ(missing.status_line, "HTTP/1.1 404 Not Found") << missing.head;
  EXPECT_NE(missing.body.find("/public/missing.zml"), std::string::npos) << missing.body;

  // The file does exist in the tree, so this refusal is distinct from the 404 above.
  EXPECT_EQ(Request({"/public/_lib.zml"}).status_line, "HTTP/1.1 403 Forbidden");

  const Answer broken = Request({"/public/broken.zml"});
  EXPECT_EQ(broken.status_line, "HTTP/1.1 500 Parse Error") << broken.head;
  EXPECT_NE(broken.body.find("/public/broken.zml', line 4)"), std::string::npos) << broken.body;
}

TEST_F(PageCliRequest, APageCallsItsOwnImportedAndOtherFilesProcedures) {
  const Answer shown = Request({"/public/proc.zml?t=T1"});
  EXPECT_EQ(shown.status_line, "HTTP/1.1 200 OK") << shown.head << shown.body;
  // One bracket pair per call: box without a state takes its default "normal", ui.button comes
  // through the import's prefix, and tag, called by its file's path, puts braces around x.
  EXPECT_EQ(shown.body, "[<b>T1</b> (normal)][<button>Order</button>][{x}]");
}

TEST_F(PageCliRequest, AClientCopyNewerThanThePageIsAnswered304WithoutBody) {
  // The tree was written moments ago, so a minute ahead is later than the page's change and an
  // hour back is earlier.
  const std::string ahead = response_headers::HttpDateText(time(nullptr) + 60).str();
  const Answer answer = Request({"-H", "If-Modified-Since: " + ahead, "/public/show.zml"});
  EXPECT_EQ(answer.status_line, "HTTP/1.1 304 Not Modified") << answer.head;
  EXPECT_EQ(answer.body, "");
  const std::string behind = response_headers::HttpDateText(time(nullptr) - 3600).str();
  EXPECT_EQ(Request({"-H", "If-Modified-Since: " + behind, "/public/show.zml"}).status_line, "HTTP/1.1 200 OK");
}

}  // namespace
