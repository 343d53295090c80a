/*
 * Exercises RunProcess with small system programs and shell scripts and checks the start flag, the
 * time limit flag, the exit code and the captured output. Nothing is shared between the tests
 * except the thread's signal mask, which one of them changes and puts back.
 */
#include "platform/process_run.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace {

TEST(ProcessRunTest, CollectsOutputAndExitCode) {
  platform::ProcessResult result = platform::RunProcess({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, 10000);
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.output, "out\nerr\n");
}

TEST(ProcessRunTest, ArgumentsAreNeverParsedByAShell) {
  // The semicolon and $HOME come back unchanged because each list element goes to the program as
  // one argument; a shell would have split the first and expanded the second.
  platform::ProcessResult result = platform::RunProcess({"/bin/echo", "a; touch /tmp/x", "$HOME"}, 10000);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output, "a; touch /tmp/x $HOME\n");
}

TEST(ProcessRunTest, AProgramThatCannotStartSaysWhy) {
  platform::ProcessResult result = platform::RunProcess({"/nonexistent/program"}, 10000);
  EXPECT_FALSE(result.started);
  EXPECT_NE(result.output.find("/nonexistent/program"), std::string::npos);
}

TEST(ProcessRunTest, KillsAProgramAtTheTimeLimit) {
  // The child keeps running after closing its output, which must not escape the limit either.
  for (const char* script : {"sleep 30", "exec >&- 2>&-; sleep 30"}) {
    // In the second script output ends at once while the process sleeps on, so the limit must also
    // cover the wait for exit.
    platform::ProcessResult result = platform::RunProcess({"/bin/sh", "-c", script}, 100);
    EXPECT_TRUE(result.timed_out) << script;
    EXPECT_FALSE(result.Succeeded()) << script;
  }
}

TEST(ProcessRunTest, TheChildStartsWithSignalsUnblocked) {
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, &old);
  platform::ProcessResult result = platform::RunProcess({"/bin/sh", "-c", "kill -TERM $$; exit 0"}, 10000);
  // The old mask goes back before any check, so a failing expectation cannot leave SIGTERM blocked
  // for later tests.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exit_code, -1) << "SIGTERM ended the child";
}

}  // namespace
