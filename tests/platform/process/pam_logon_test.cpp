/*
 * Checks logging a user on through PAM, with a service stack written for each test. The outcome
 * depends on the steps in turn: the right to change ids, the password, the account rules, and
 * finally the system's own knowledge of the user. The tests let one step fail at a time and check
 * the error code that belongs to it. They need root.
 */
#include "platform/process/pam_logon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/base/last_error.h"
#include "tests/fakes/pam_stack.h"

namespace {

// The colon and the space show that the password is compared whole.
constexpr const char* kPassword = "s3cr:et pass";

class PamLogonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
  }
};

TEST_F(PamLogonTest, OnlyTheRightUserWithTheRightPasswordLogsOn) {
  // Accepts this one user with this one password, so even root is refused with it.
  PamStack pam = PamStack::OnePassword("nobody", kPassword);
  struct Case {
    const char* user;
    const char* password;
    uint32_t expected;
  } cases[] = {
      {"nobody", kPassword, platform::kErrorSuccess},
      {"nobody", "s3cr", platform::kErrorLogonFailure},  // the part before ':' alone
      {"nobody", "", platform::kErrorLogonFailure},
      {"root", kPassword, platform::kErrorLogonFailure},
      {"no-such-kestro-user", kPassword, platform::kErrorLogonFailure},
  };
  for (const Case& c : cases) {
    platform::LogonToken token;
    EXPECT_EQ(platform::LogonUser(PamStack::kService, c.user, c.password, token), c.expected)
        << c.user << " / " << c.password;
  }
}

TEST_F(PamLogonTest, TheTokenHoldsTheAccountsIdsAndGroups) {
  PamStack pam = PamStack::OnePassword("nobody", kPassword);
  platform::LogonToken token;
  ASSERT_EQ(platform::LogonUser(PamStack::kService, "nobody", kPassword, token), platform::kErrorSuccess);
  EXPECT_EQ(token.uid, 65534u);
  EXPECT_EQ(token.gid, 65534u);
  EXPECT_NE(std::find(token.groups.begin(), token.groups.end(), 65534u), token.groups.end());
  // The test runs as root, so group 0 in the token would mean that the caller's own groups had
  // slipped in.
  EXPECT_EQ(std::find(token.groups.begin(), token.groups.end(), 0u), token.groups.end());
}

TEST_F(PamLogonTest, AnAccountPamAcceptsButTheSystemDoesNotKnowIsNoneMapped) {
  // pam_permit accepts any name, so the error can only come from looking up the account
  // afterwards.
  PamStack pam("auth required pam_permit.so\naccount required pam_permit.so\n");
  platform::LogonToken token;
  EXPECT_EQ(platform::LogonUser(PamStack::kService, "no-such-kestro-user", "x", token), platform::kErrorNoneMapped);
}

TEST_F(PamLogonTest, AnAccountStackThatRefusesIsAnAccountRestriction) {
  // The password step passes and the account step refuses, which must not be reported as a wrong
  // password.
  PamStack pam("auth required pam_permit.so\naccount required pam_deny.so\n");
  platform::LogonToken token;
  EXPECT_EQ(platform::LogonUser(PamStack::kService, "nobody", "x", token), platform::kErrorAccountRestriction);
}

TEST_F(PamLogonTest, WithoutTheRightToChangeIdsPamIsNeverAsked) {
  // The stack records each time it is asked, in a directory anyone may write.
  const TempDir marks;
  // The child runs as user 65534, who could not leave a mark in a directory that only root may
  // write.
  chmod(marks.path().c_str(), 0777);
  PamStack pam("auth required pam_exec.so quiet /usr/bin/touch " + (marks / "asked") +
               "\naccount required pam_permit.so\n");
  // The child must be able to read the service file. Otherwise PAM could fail before it reached
  // the stack, and the missing mark would prove nothing.
  chmod(pam.dir().path().c_str(), 0755);
  chmod((pam.dir() / PamStack::kService).c_str(), 0644);

  // Giving up root cannot be undone, so it happens in a child and the test process keeps its
  // rights.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group ids go first: without root's user id the process could no longer change them. Exit
    // code 10 means this step failed, 11 that the logon gave another result.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(10);
    platform::LogonToken token;
    const uint32_t logon = platform::LogonUser(PamStack::kService, "nobody", kPassword, token);
    // _exit skips destructors and exit handlers, so the child does not remove the directories the
    // parent still uses.
    _exit(logon == platform::kErrorPrivilegeNotHeld ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(access((marks / "asked").c_str(), F_OK), 0) << "PAM was asked";
}

}  // namespace
