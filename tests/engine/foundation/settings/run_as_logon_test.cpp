/*
 * Checks how a `run as` text is split into domain, user and password, and how loading settings
 * with it logs on and switches identity. The first two tests only parse text. The fixture tests
 * write the setting to a registry store of their own, set up a PAM stack that knows one account,
 * and construct GSettings, which raises an error when the logon or a later check fails. A load
 * with logon leaves its thread acting as the account, so these tests run it on a separate thread
 * or in a forked child, and the test's own thread stays root.
 */
#include "engine/foundation/settings/run_as_logon.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "engine/foundation/errors/glog.h"
#include "engine/foundation/registry/host_identity.h"
#include "engine/foundation/registry/secret_scramble.h"
#include "platform/process/account.h"
#include "platform/process/thread_credentials.h"
#include "tests/engine/foundation/raised_error.h"
#include "tests/engine/foundation/settings/settings_store.h"
#include "tests/fakes/capture_stderr.h"
#include "tests/fakes/pam_stack.h"

namespace {

// The colon inside the password matters: a parser that split at the last colon, or stopped at the
// second, would not give PAM this text.
constexpr const char* kPassword = "Run:As pa55";

TEST(RunAsTextTest, TheAccountEndsAtTheFirstColonAndTheDomainAtTheFirstBackslash) {
  struct Case {
    const char* text;
    const char* domain;
    const char* user;
    const char* password;
    // Tells an empty password from a missing one: "svc:" gives true and "svc" gives false, though
    // `password` is empty for both.
    bool has_password;
  } cases[] = {
      {"DOM\\svc:pa:ss", "DOM", "svc", "pa:ss", true},
      {"svc", "", "svc", "", false},
      {"svc:", "", "svc", "", true},
      {"\\svc:x", "", "svc", "x", true},
      {"DOM\\sub\\svc:x\\y", "DOM", "sub\\svc", "x\\y", true},
  };
  for (const Case& c : cases) {
    const RunAsAccount account = ParseRunAs(c.text);
    EXPECT_EQ(account.domain, c.domain) << c.text;
    EXPECT_EQ(account.user, c.user) << c.text;
    EXPECT_EQ(account.password, c.password) << c.text;
    EXPECT_EQ(account.has_password, c.has_password) << c.text;
  }
}

TEST(RunAsTextTest, PamGetsTheDomainOnlyWhenItIsAnotherMachines) {
  // An empty host name would turn the third row into "\svc:x", which tests a missing domain
  // instead of this machine's.
  GStr host = GetHostName(false);
  ASSERT_FALSE(host.IsEmpty());
  // The row with the host name then expects a plain "svc" for the upper-case spelling too, so the
  // match must not depend on the case the system reports.
  host.MakeUpper();
  struct Case {
    GStr text;
    const char* pam_user;
  } cases[] = {
      {"svc:x", "svc"},
      {".\\svc:x", "svc"},
      {host + "\\svc:x", "svc"},
      {"CORP\\svc:x", "CORP\\svc"},
  };
  for (const Case& c : cases) EXPECT_EQ(PamUserName(ParseRunAs(c.text)), c.pam_user) << c.text.c_str();
}

class RunAsLogonTest : public SettingsStoreTest {
 protected:
  void SetUp() override {
    // Switching to another uid needs root. A skip in SetUp also keeps the test body from running.
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    // The directory is checked after the switch, so it has to be one that the account can reach as
    // well.
    Set("app", "source directory", "/tmp");
  }

  // Loads the settings as the engine does, logon included, logs their notes
  // and runs `then` on them; the error raised, if any. The thread then acts
  // as the account.
  refptr<GErrMsg> LoadOnThisThread(const std::function<void(GSettings&)>& then = nullptr) {
    try {
      refptr<GSettings> settings = new GSettings("app", SettingsFaults::Mode::kPass, true);
      // Reached only when the constructor did not throw, so the notes of a failed load are not
      // logged here.
      for (const GStr& note : settings->notes) GLog::AppendError(note);
      if (then) then(*settings);
    } catch (GFatalExc* exception) {
      // The exception is thrown as a pointer, so the catcher has to delete it. The returned
      // reference is made before `owned` goes out of scope.
      std::unique_ptr<GFatalExc> owned(exception);
      owned->Uncount();
      return owned->GetError();
    }
    return nullptr;
  }

  // The same on a thread of its own, so the test's thread stays itself.
  refptr<GErrMsg> LoadOnThread() {
    refptr<GErrMsg> raised;
    std::thread loader([&] { raised = LoadOnThisThread(); });
    // `raised` is written by the loader through a reference, so it may be read only after the
    // join.
    loader.join();
    return raised;
  }

  PamStack pam_ = PamStack::OnePassword("nobody", kPassword);
};

TEST_F(RunAsLogonTest, TheRightPasswordMakesTheLoadingThreadActAsTheAccount) {
  const std::string secret = dir_.Write("root-only", "root's");
  // The fixture opens `dir_` to other accounts, so the refusal expected below comes from the
  // file's own mode.
  chmod(secret.c_str(), 0600);
  // The plain text and the scrambled form with the domain "." must lead to the same account.
  for (const GStr& run_as : {GStr("nobody:") + kPassword, ScrambleSecret(GStr(".\\nobody:") + kPassword, nullptr)}) {
    Set("app", "run as", run_as);
    // `loaded` tells the test that the switch is done, and `read` keeps the loader alive as the
    // account until the test thread has opened the file.
    std::promise<void> loaded, read;
    std::thread loader([&] {
      refptr<GErrMsg> error = LoadOnThisThread([&](GSettings& settings) {
        // A failed ASSERT returns from this inner lambda only, so `loaded` is still set and the
        // test cannot hang on it.
        ASSERT_TRUE(settings.logon_token);
        EXPECT_EQ(settings.logon_token->uid, 65534u);
        EXPECT_EQ(open(secret.c_str(), O_RDONLY), -1);
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(GetUserIdentity(true, true), "nobody");
      });
      EXPECT_FALSE(error) << error->ToString().c_str();
      loaded.set_value();
      read.get_future().wait();
    });
    loaded.get_future().wait();
    // glibc's own set*id calls change all threads of a process. This read happens while the loader
    // is still switched, so it fails if the switch reached beyond that thread.
    EXPECT_EQ(ReadFile(secret), "root's") << "another thread still acts as root";
    read.set_value();
    loader.join();
    ASSERT_NE(application_.GetRunAs(), nullptr) << "the application keeps the account for later threads";
    EXPECT_EQ(application_.GetRunAs()->uid, 65534u);
    EXPECT_EQ(application_.GetRunAs()->gid, 65534u);
  }
}

TEST_F(RunAsLogonTest, TheChecksOfTheSettingsRunAsTheAccount) {
  CreateKey("app\\Database Contexts");
  TempDir private_dir;  // root's, 0700
  std::filesystem::create_directory(private_dir / "src");
  Set("app", "source directory", (private_dir / "src").c_str());
  // The baseline: without the logon the same settings load, so the error below comes from the
  // account's rights and not from a missing directory.
  EXPECT_NO_THROW(GSettings("app", SettingsFaults::Mode::kRaise, false)) << "root sees the directory";
  Set("app", "run as", GStr("nobody:") + kPassword);
  std::thread loader([&] {
    refptr<GErrMsg> error = RaisedError([&] { GSettings("app", SettingsFaults::Mode::kRaise, true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), "C017");
    EXPECT_EQ(AttributeText(error, "user"), (GetHostName(false) + "\\nobody (SecurityImpersonation)").str());
  });
  loader.join();
}

TEST_F(RunAsLogonTest, AWrongPasswordIsAFailedLogonAndTheThreadStaysItself) {
  Set("app", "run as", "nobody:Run");  // the password up to its ':' only
  // Starts as true so that only the loader's own answer can satisfy the check after the join.
  bool impersonating = true;
  std::thread loader([&] {
    refptr<GErrMsg> error = RaisedError([&] { GSettings("app", SettingsFaults::Mode::kPass, true); });
    // Asked on the loader, because the identity belongs to the thread, and before the ASSERT,
    // which could leave the lambda early.
    impersonating = platform::GetThreadUids().Impersonating();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), "W017");
    EXPECT_EQ(AttributeText(error, "winfunc"), "LogonUser");
    // The same code as in the description: 0x52E is 1326.
    EXPECT_EQ(AttributeText(error, "resultcode"), "0x52E");
    EXPECT_EQ(AttributeText(error, "description"), "The user name or password is incorrect. (1326)");
    // `rfind` with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(AttributeText(error, "location").rfind("settings:", 0), 0u);
  });
  loader.join();
  EXPECT_FALSE(impersonating);
  EXPECT_EQ(application_.GetRunAs(), nullptr);
}

TEST_F(RunAsLogonTest, NoLogEverHoldsThePassword) {
  CaptureStderr console;
  // One logon with the right password, one with a wrong one and one under a foreign domain, so
  // successful and failed loads both get a chance to log the text.
  for (const char* run_as : {"nobody:Run:As pa55", "nobody:Run:As pa55 wrong", "CORP\\nobody:Run:As pa55"}) {
    Set("app", "run as", run_as);
    LoadOnThread();
  }
  // Puts the password into a second setting, while `run as` keeps the last value of the loop.
  Set("app", "mounts", "\\\\nowhere\\share;nobody:Run:As pa55");
  LoadOnThread();
  const std::string log = ErrorLog();
  // This line and the next prove that the loads did write to the log; otherwise the search for the
  // password would pass on an empty file.
  EXPECT_NE(log.find("W017"), std::string::npos) << "the failures were logged";
  EXPECT_NE(log.find("holds a password in plain text"), std::string::npos);
  for (const std::string& text : {log, console.Text()}) {
    // "pa55" is the part after the inner colon, so a message that hides only the text up to that
    // colon is caught too.
    EXPECT_EQ(text.find("pa55"), std::string::npos) << text;
  }
}

TEST_F(RunAsLogonTest, AProcessThatMayNotChangeIdsFailsClosed) {
  Set("app", "run as", GStr("CORP\\nobody:") + kPassword);
  // Giving up root cannot be undone, so it happens in a child. The child reports by exit code: 10
  // for ids not dropped, 11 for a load that succeeded, 12 for a different error.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first, because a process that is no longer root may not change it. Setting
    // the saved ids too leaves no way back to root.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(10);
    try {
      GSettings settings("app", SettingsFaults::Mode::kPass, true);
      _exit(11);
    } catch (GFatalExc* raised) {
      const refptr<GErrMsg> error = raised->GetError();
      // 0x522 (1314) is the missing privilege, as distinct from 0x52E for a wrong password.
      const bool expected = error && error->GetCode() == "W017" &&
                            error->Attributes().Find("winfunc")->text == "LogonUser" &&
                            error->Attributes().Find("resultcode")->text == "0x522";
      // `_exit` skips destructors and exit handlers, so the child does not remove the temporary
      // directories that the parent still reads.
      _exit(expected ? 0 : 12);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child wrote this log as the unprivileged account, which works because the fixture makes
  // the log directory writable for everyone.
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("Unable to run as CORP\\nobody, because the current process user lacks the \"Act as part of "
                     "the operating system\" right. "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("W017"), std::string::npos) << log;
  EXPECT_EQ(log.find("pa55"), std::string::npos) << log;
}

}  // namespace
