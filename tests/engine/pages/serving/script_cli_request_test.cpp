// Script blocks served end to end by `strovane-cli request`: an engine of
// its own per run, the pages in a source directory's public part, the time limit from the
// instance's parameters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/fakes/cli_answer.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Runs pages with script blocks through the command line tool: one that writes output, one in a
// language that cannot be started, and one that never ends by itself. The constructor writes these
// pages and a registry file with the instance's source directory and script time limit. Request
// then starts a process for one path and returns the parsed answer for the tests to search.
constexpr int kTimeoutMs = 60000;

class ScriptTagCli : public ::testing::Test {
 protected:
  ScriptTagCli() {
    std::filesystem::create_directories(dir_ / "pages/public");
    dir_.Write("pages/public/script.zml",
               "<h1>Script</h1>\n<zscript language=\"JScript\">var lang = Request.Eval(\"request::language\");\n"
               "Request.Write(\"<p>\" + lang + \"</p>\");</zscript>\n");
    dir_.Write("pages/public/vbscript.zml", "<zscript language=\"VBScript\">Request.Write \"x\"</zscript>\n");
    dir_.Write("pages/public/loop.zml", "before\n<zscript language=\"JScript\">\nwhile (true) {}\n</zscript>\nafter\n");
    // The open key is closed three times below: as the instance, as its Param subkey and as its
    // Database Contexts subkey. Param carries the script_time_limit that the looping page depends
    // on.
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
    const std::string config = "Windows Registry Editor Version 5.00\n\n" + key + "]\n\"Source Directory\"=\"" +
                               (dir_ / "pages") + "\"\n\"Log Directory\"=\"" + dir_.path() + "\"\n" + key +
                               "\\Param]\n\"script_time_limit\"=\"1\"\n" + key + "\\Database Contexts]\n";
    options_.environment = std::vector<std::string>{"KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", config),
                                                    "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
  }

  using Answer = CliAnswer;
  // Checks the exit code without stopping, so even a run that failed has its output parsed and
  // shown by the caller's checks.
  Answer Request(const std::string& path) {
    const platform::ProcessResult result =
        platform::RunProcess({STROVANE_CLI, "--instance", instance_, "request", path}, kTimeoutMs, options_);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return ReadCliAnswer(result.output);
  }

  TempDir dir_;
  const std::string instance_ = "script" + std::to_string(getpid());
  platform::ProcessOptions options_;
};

TEST_F(ScriptTagCli, AScriptWritesItsParagraph) {
  const Answer shown = Request("/public/script.zml");
  EXPECT_EQ(shown.status_line, "HTTP/1.1 200 OK") << shown.body;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // check.
  EXPECT_EQ(shown.body.rfind("<h1>Script</h1>\n<p>", 0), 0u) << shown.body;
  EXPECT_NE(shown.body.find("</p>"), std::string::npos) << shown.body;
  // JScript turns a missing value into the text "undefined", so its absence shows that Eval
  // returned something. Which language came back is left open.
  EXPECT_EQ(shown.body.find("undefined"), std::string::npos) << "the language came back: " << shown.body;
}

TEST_F(ScriptTagCli, VBScriptGetsTheEnginesInitialisationErrorPage) {
  const Answer shown = Request("/public/vbscript.zml");
  // The page's error is looked for in the body alone; the status line is not checked here.
  EXPECT_NE(shown.body.find("Failed to initialize the VBScript scripting engine"), std::string::npos) << shown.body;
  EXPECT_NE(shown.body.find("Cannot get the engine CLSID"), std::string::npos);
  EXPECT_NE(shown.body.find("Invalid class string"), std::string::npos);
}

// Nothing inside the page can end the loop, so an answer with S024 proves that the limit stopped
// the script and that the engine still reported it.
TEST_F(ScriptTagCli, ALoopingScriptEndsWithAScriptErrorAtItsLimit) {
  const Answer shown = Request("/public/loop.zml");
  EXPECT_NE(shown.body.find("S024"), std::string::npos) << shown.body;
  EXPECT_NE(shown.body.find("time limit"), std::string::npos) << shown.body;
  EXPECT_NE(shown.body.find("in JScript line 3"), std::string::npos) << "the loop's page line: " << shown.body;
}

}  // namespace
