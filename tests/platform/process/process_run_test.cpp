/*
 * Starts real programs through RunProcess and checks the ProcessResult that comes back: whether
 * the child started, how it ended, and what it wrote. The children are mostly short /bin/sh
 * scripts that report their own state through output, exit code or signal. Several tests first
 * change the state of the calling process or thread, such as its signal mask, environment,
 * descriptors or account, and then check what of it reaches the child.
 */
#include "platform/process/process_run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/process/thread_credentials.h"

namespace {

TEST(ProcessRunTest, CollectsOutputAndExitCode) {
  // The script writes to both stdout and stderr, and both arrive in the one output string in the
  // order written.
  platform::ProcessResult result = platform::RunProcess({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, 10000);
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.output, "out\nerr\n");
}

TEST(ProcessRunTest, ArgumentsAreNeverParsedByAShell) {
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
    // A runner that stops watching the clock once it sees end of output would sit out the full
    // sleep with the second script.
    platform::ProcessResult result = platform::RunProcess({"/bin/sh", "-c", script}, 100);
    EXPECT_TRUE(result.timed_out) << script;
    EXPECT_FALSE(result.Succeeded()) << script;
  }
}

TEST(ProcessRunTest, TheChildStartsWithSignalsUnblocked) {
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  // A blocked mask survives fork and exec. If RunProcess left it in place, the shell's SIGTERM to
  // itself would stay pending and the script would reach exit 0.
  pthread_sigmask(SIG_BLOCK, &set, &old);
  platform::ProcessResult result = platform::RunProcess({"/bin/sh", "-c", "kill -TERM $$; exit 0"}, 10000);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exit_code, -1) << "SIGTERM ended the child";
  EXPECT_EQ(result.term_signal, SIGTERM);
}

TEST(ProcessRunTest, AProgramThatCannotStartGivesItsErrno) {
  platform::ProcessResult result = platform::RunProcess({"/nonexistent/program"}, 10000);
  EXPECT_EQ(result.error, ENOENT);
}

TEST(ProcessRunTest, AGivenEnvironmentIsTheChildsWholeEnvironment) {
  setenv("KESTRO_PROCESS_RUN_TEST", "inherited", 1);
  platform::ProcessOptions options;
  // Only these two variables may appear, so the comparison below is exact; the second run passes
  // no options and must see the variable set above.
  options.environment = std::vector<std::string>{"A=1", "B=two words"};
  platform::ProcessResult given = platform::RunProcess({"/usr/bin/env"}, 10000, options);
  EXPECT_EQ(given.output, "A=1\nB=two words\n");
  platform::ProcessResult inherited = platform::RunProcess({"/usr/bin/env"}, 10000);
  EXPECT_NE(inherited.output.find("KESTRO_PROCESS_RUN_TEST=inherited"), std::string::npos);
  unsetenv("KESTRO_PROCESS_RUN_TEST");
}

TEST(ProcessRunTest, TheChildInheritsNoDescriptorBeyondItsStandardThree) {
  const int open_fd = open("/dev/null", O_RDONLY);  // without O_CLOEXEC on purpose
  ASSERT_GE(open_fd, 3);
  const std::string fd = std::to_string(open_fd);
  platform::ProcessResult result =
      platform::RunProcess({"/bin/sh", "-c", "if [ -e /proc/self/fd/" + fd + " ]; then echo inherited; fi"}, 10000);
  close(open_fd);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.output, "");
}

TEST(ProcessRunTest, TheChildRunsAsTheProcessNotAsTheThreadsOtherAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // The account change happens on a worker thread, so the test's main thread keeps root for the
  // tests that follow.
  std::thread worker([] {
    ASSERT_EQ(platform::ImpersonateThread(65534, 65534, {}), 0u);
    platform::ProcessResult result = platform::RunProcess({"/bin/sh", "-c", "echo $(id -u) $(id -g)"}, 10000);
    // 0 0 shows the child got the process's ids; a child that took the thread's would print 65534.
    EXPECT_EQ(result.output, "0 0\n");
  });
  worker.join();
}

}  // namespace
