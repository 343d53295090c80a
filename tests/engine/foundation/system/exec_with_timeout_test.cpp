/*
 * Runs real programs through ExecWithTimeout and checks the text it returns, which is empty for
 * exit status 0 and otherwise names the program and how it ended. Other tests look at what the
 * child receives and at what remains of a child that ran too long.
 */
#include "engine/foundation/system/exec_with_timeout.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/engine/foundation/error_log_capture.h"
#include "tests/fakes/child_processes.h"
#include "tests/fakes/temp_dir.h"

namespace {

TEST(ExecWithTimeoutTest, SaysHowTheProgramEnded) {
  // A program ended by a signal is reported as 128 plus the signal's number, so SIGTERM, 15, gives
  // 143.
  struct Case {
    std::vector<GStr> argv;
    const char* expected;
  } cases[] = {
      {{"/bin/true"}, ""},
      {{"/bin/false"}, "Exec of /bin/false returned 1"},
      {{"/bin/sh", "-c", "exit 7"}, "Exec of /bin/sh returned 7"},
      {{"/bin/sh", "-c", "kill -TERM $$"}, "Exec of /bin/sh returned 143"},
      {{"/nonexistent/rrdtool", "graph"},
       "Exec of /nonexistent/rrdtool failed: The system cannot find the file specified. (2)"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ExecWithTimeout(c.argv, 10).c_str(), c.expected) << c.argv[0].c_str();
}

TEST(ExecWithTimeoutTest, AProgramOverTheLimitIsKilledReapedAndLogged) {
  ErrorLogCapture log;
  EXPECT_STREQ(ExecWithTimeout({"/bin/sleep", "5"}, 1).c_str(), "Exec of /bin/sleep timed out after 1 seconds");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Timeout while exec of /bin/sleep: killing subprocess"});
  // A killed child stays behind as a zombie until its parent waits for it, so the kill alone would
  // not be enough.
  EXPECT_TRUE(ChildProcesses().empty());
}

TEST(ExecWithTimeoutTest, ArgumentsArriveWholeAndTheEnvironmentIsTheFixedOne) {
  setenv("KESTRO_EXEC_TEST_VARIABLE", "visible?", 1);
  TempDir dir;
  const std::string seen = dir / "env";
  // dash adds PWD of its own; everything else the child sees is listed.
  const GStr script = GStr::Format("test \"$1\" = 'a b' && test $# -eq 1 && env | grep -v '^PWD=' > '%s'", seen.c_str());
  // After the script, "sh" becomes $0 and "a b" becomes $1. If the arguments were joined and split
  // again, $# would be 2, the script would exit with 1 and the returned text would not be empty.
  EXPECT_STREQ(ExecWithTimeout({"/bin/sh", "-c", script, "sh", "a b"}, 10).c_str(), "");
  std::string expected;
  for (const char* variable : kHelperEnvironment) expected += std::string(variable) + "\n";
  // Compared as one text, so the order of kHelperEnvironment counts as well as its content, and
  // the variable set above must be absent.
  EXPECT_EQ(ReadFile(seen), expected);
  unsetenv("KESTRO_EXEC_TEST_VARIABLE");
}

}  // namespace
