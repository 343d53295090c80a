/*
 * Checks the texts that describe errors, the machine and the current account. The error tests set
 * the thread's last error or last server reply and read the resulting text. The host name tests
 * put a registry store of their own in place as the default, so that they decide whether a name is
 * configured. The identity tests change the effective user of a single thread and build the
 * expected text from the host name.
 */
#include "engine/foundation/system_texts.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/internet_response.h"
#include "platform/last_error.h"
#include "platform/registry_store.h"
#include "tests/fakes/temp_dir.h"

namespace {

TEST(GetErrorTextTest, TableCodesGiveTheWindowsTextAndTheCode) {
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0, "The operation completed successfully. (0)"},
      {2, "The system cannot find the file specified. (2)"},
      {5, "Access is denied. (5)"},
      {1009, "The configuration registry database is corrupt. (1009)"},
      {1018, "Illegal operation attempted on a registry key that has been marked for deletion. (1018)"},
      {1460, "This operation returned because the timeout period expired. (1460)"},
      {2404, "The device is in use by an active process and cannot be disconnected. (2404)"},
      {10061, "No connection could be made because the target machine actively refused it. (10061)"},
      {12001, "No more Internet handles can be allocated (12001)"},
      {12029, "A connection with the server could not be established (12029)"},
      {12175, "A security error occurred (12175)"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetErrorText(c.code), c.text) << c.code;
}

TEST(GetErrorTextTest, TheLastErrorOfThisThread) {
  platform::SetLastError(5);
  EXPECT_EQ(GetLastErrorText(), "Access is denied. (5)");
}

TEST(GetErrorTextTest, UnknownCodesFallBackToTheCLibraryText) {
  // The number appears twice, once in the C library's text and once in the parentheses added
  // behind each text.
  EXPECT_EQ(GetErrorText(99999), "Unknown error 99999 (99999)");
  EXPECT_EQ(GetErrorText(12170), "Unknown error 12170 (12170)");
  // The code is shown as a signed 32-bit number, so all bits set reads as -1.
  EXPECT_EQ(GetErrorText(0xFFFFFFFF), "Unknown error -1 (-1)");
}

TEST(GetErrorTextTest, ExtendedErrorShowsTheServersLastReplyOfThisThread) {
  platform::SetLastInternetResponse("550 /incoming: No such file or directory\r\n");
  EXPECT_EQ(GetErrorText(12003),
            "The server returned extended information (12003)\n550 /incoming: No such file or directory\r\n");
  // The reply set above belongs to the main thread, so this one gets the first line only.
  std::thread other([] { EXPECT_EQ(GetErrorText(12003), "The server returned extended information (12003)\n"); });
  other.join();
  // Cleared so that later tests on this thread do not find the reply.
  platform::SetLastInternetResponse("");
}

// A registry store of the test's own, made the default while it lives.
class ScopedStore {
 public:
  // The text is appended to the header line of a .reg file, so an empty text gives a store without
  // configured values.
  explicit ScopedStore(const std::string& reg_text) {
    platform::RegistryPaths paths;
    paths.config = dir_.Write("config.reg", "Windows Registry Editor Version 5.00\n" + reg_text);
    paths.config_dir.clear();
    paths.state = dir_ / "state.reg";
    store_ = std::make_unique<platform::RegistryStore>(paths);
    platform::RegistryStore::SetDefault(store_.get());
  }
  // The body of a destructor runs before the members are destroyed, so the default is reset while
  // the store still exists and does not dangle.
  ~ScopedStore() { platform::RegistryStore::SetDefault(nullptr); }

 private:
  // Members are destroyed in reverse order. The directory has to stay above store_ so that the
  // files outlive the store that uses them.
  TempDir dir_;
  std::unique_ptr<platform::RegistryStore> store_;
};

TEST(GetHostNameTest, TheMachinesNameUnlessTheRegistrySetsOne) {
  struct utsname names;
  uname(&names);
  const std::string node = names.nodename;
  {
    // Each store gets a block of its own: the destructor resets the one default to null, which
    // must happen before the next store is installed.
    ScopedStore store("");
    // Without a dot, find gives npos and substr keeps the whole name. A node name
    // "box.corp.example" would give "box".
    EXPECT_EQ(GetHostName(false), node.substr(0, node.find('.')).c_str());
    const GStr full = GetHostName(true);
    // With no domain configured, the full name can only come from the node name. If that has no
    // dot, the full and the short name are the same.
    EXPECT_EQ(full, node.find('.') == std::string::npos ? GetHostName(false) : GStr(node.c_str()));
  }
  const char* tcpip = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters]\n";
  {
    ScopedStore store(std::string(tcpip) + "\"Hostname\"=\"collector7\"\n\"Domain\"=\"corp.example\"\n");
    // The configured values win over the machine's own name, and the full form joins them with a
    // dot.
    EXPECT_EQ(GetHostName(false), "collector7");
    EXPECT_EQ(GetHostName(true), "collector7.corp.example");
  }
  {
    ScopedStore store(std::string(tcpip) + "\"Hostname\"=\"collector7\"\n\"Domain\"=\"\"\n");
    EXPECT_EQ(GetHostName(true), "collector7") << "no dot for an empty domain";
  }
}

// Runs `body` on a thread whose effective user id is `uid`, as impersonation
// does: the real and saved ids stay the process's.
template <typename Body>
void AsThreadUser(uid_t uid, Body body) {
  std::thread thread([&] {
    // The raw system call changes the calling thread only, while glibc's setresuid would change
    // all threads of the process. -1 leaves an id as it is, so the real and saved ids stay root.
    ASSERT_EQ(syscall(SYS_setresuid, -1, uid, -1), 0);
    body();
    // Going back to 0 is permitted because the saved id is still 0.
    ASSERT_EQ(syscall(SYS_setresuid, -1, 0, -1), 0);
  });
  thread.join();
}

class GetUserIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "impersonation needs root";
  }
  // Taken on the main thread before any impersonation, so the expected texts fit whatever machine
  // runs the test.
  const GStr host_ = GetHostName(false);
};

TEST_F(GetUserIdentityTest, ProcessAccountAsHostBackslashUser) {
  // The first flag asks for the thread's account rather than the process's, and the second for the
  // user name alone. Without impersonation the first makes no difference.
  EXPECT_EQ(GetUserIdentity(true, false), host_ + "\\root");
  EXPECT_EQ(GetUserIdentity(false, false), host_ + "\\root");
  EXPECT_EQ(GetUserIdentity(true, true), "root");
}

TEST_F(GetUserIdentityTest, ImpersonatingThreadShowsItsAccountAndLevel) {
  AsThreadUser(65534, [&] {
    // The level is added only in the long form and only while the thread's account differs from
    // the process's, as the next two checks show.
    EXPECT_EQ(GetUserIdentity(true, false), host_ + "\\nobody (SecurityImpersonation)");
    EXPECT_EQ(GetUserIdentity(true, true), "nobody");
    EXPECT_EQ(GetUserIdentity(false, false), host_ + "\\root") << "the process's account";
  });
}

TEST_F(GetUserIdentityTest, AnAccountThatCannotBeLookedUpBecomesAnErrorText) {
  // The test counts on this id having no account. The error text then replaces the whole result,
  // host name included.
  AsThreadUser(4242421, [] {
    EXPECT_EQ(GetUserIdentity(true, false), "[Error: No mapping between account names and security IDs was done. (1332)]");
  });
}

}  // namespace
