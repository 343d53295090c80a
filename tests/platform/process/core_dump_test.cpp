/*
 * Checks the prediction whether a fault would leave a core dump, which depends on the core size
 * limit and on the process's dumpable flag. Each case changes both for the whole test process, and
 * a guard object puts them back at the end, also when an assertion leaves the test early.
 */
#include "platform/process/core_dump.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

// The process's core size limit and dumpable flag for the life of a case.
class CoreDumpState {
 public:
  CoreDumpState() : dumpable_(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)) { getrlimit(RLIMIT_CORE, &limit_); }
  ~CoreDumpState() {
    setrlimit(RLIMIT_CORE, &limit_);
    prctl(PR_SET_DUMPABLE, dumpable_, 0, 0, 0);
  }
  CoreDumpState(const CoreDumpState&) = delete;
  CoreDumpState& operator=(const CoreDumpState&) = delete;

  const rlimit& Limit() const { return limit_; }

 private:
  rlimit limit_ = {};
  const int dumpable_;
};

TEST(CoreDumpTest, TheLimitAndTheDumpableFlagDecide) {
  const CoreDumpState saved;
  constexpr rlim_t kMiB = 1 << 20;
  // A soft limit cannot be set above the hard one, so the 1 MiB cases could not be arranged here.
  if (saved.Limit().rlim_max != RLIM_INFINITY && saved.Limit().rlim_max < kMiB) {
    GTEST_SKIP() << "the hard core size limit is below 1 MiB";
  }
  const struct {
    const char* what;
    rlim_t limit;
    int dumpable;
    platform::CoreDump expected;
  } cases[] = {
      {"a limit and dumpable", kMiB, 1, platform::CoreDump::kWritten},
      {"a limit of 0", 0, 1, platform::CoreDump::kLimitZero},
      {"not dumpable", kMiB, 0, platform::CoreDump::kNotDumpable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rlimit limit = saved.Limit();
    // Only the soft limit changes. An unprivileged process cannot raise a hard limit again once it
    // is lowered, so the old values could not be restored.
    limit.rlim_cur = c.limit;
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &limit), 0);
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, c.dumpable, 0, 0, 0), 0);
    EXPECT_EQ(platform::CoreDumpOnFault(), c.expected);
  }
}

}  // namespace
