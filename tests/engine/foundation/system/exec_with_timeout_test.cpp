#include "engine/foundation/system/exec_with_timeout.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/engine/foundation/error_log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

// The processes whose parent is this one (zombies included).
std::set<int> ChildProcesses() {
  std::set<int> children;
  DIR* proc = opendir("/proc");
  while (const dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    const int pid = atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("PPid:", 0) == 0 && atoi(line.c_str() + 5) == getpid()) children.insert(pid);
    }
  }
  if (proc != nullptr) closedir(proc);
  return children;
}

TEST(ExecWithTimeoutTest, SaysHowTheProgramEnded) {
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
  EXPECT_TRUE(ChildProcesses().empty());
}

TEST(ExecWithTimeoutTest, ArgumentsArriveWholeAndTheEnvironmentIsOnlyTheFont) {
  setenv("KESTRO_EXEC_TEST_VARIABLE", "visible?", 1);
  TempDir dir;
  const std::string seen = dir / "env";
  // dash adds PWD of its own; everything else the child sees is listed.
  const GStr script = GStr::Format("test \"$1\" = 'a b' && test $# -eq 1 && env | grep -v '^PWD=' > '%s'", seen.c_str());
  EXPECT_STREQ(ExecWithTimeout({"/bin/sh", "-c", script, "sh", "a b"}, 10).c_str(), "");
  EXPECT_EQ(ReadFile(seen), std::string(kRrdDefaultFont) + "\n");
  unsetenv("KESTRO_EXEC_TEST_VARIABLE");
}

}  // namespace
