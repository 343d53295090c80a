/*
 * The tests check how the host name and the current account are turned into text. Host names are
 * compared with what uname reports, or with values from a temporary registry store that takes
 * precedence. Account names are read on the main thread and on threads that switch their effective
 * user, which needs root. The calls take no store or user as argument: they depend on the default
 * store and on the calling thread's ids, so each test sets these up first.
 */
#include "engine/foundation/registry/host_identity.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/base/internet_response.h"
#include "platform/base/last_error.h"
#include "platform/registry/registry_store.h"
#include "tests/fakes/temp_dir.h"

namespace {

// A registry store of the test's own, made the default while it lives.
class ScopedStore {
 public:
  // The text follows the header line, so it is empty or starts with a key in brackets. Drop-ins
  // are switched off to keep the machine's own settings out.
  explicit ScopedStore(const std::string& reg_text) {
    platform::RegistryPaths paths;
    paths.config = dir_.Write("config.reg", "Windows Registry Editor Version 5.00\n" + reg_text);
    paths.config_dir.clear();
    paths.state = dir_ / "state.reg";
    store_ = std::make_unique<platform::RegistryStore>(paths);
    platform::RegistryStore::SetDefault(store_.get());
  }
  ~ScopedStore() { platform::RegistryStore::SetDefault(nullptr); }

 private:
  TempDir dir_;
  std::unique_ptr<platform::RegistryStore> store_;
};

TEST(GetHostNameTest, TheMachinesNameUnlessTheRegistrySetsOne) {
  struct utsname names;
  uname(&names);
  const std::string node = names.nodename;
  {
    ScopedStore store("");
    // For a node "a.b" the short name is "a". Without a dot, find gives npos and substr keeps the
    // whole name.
    EXPECT_EQ(GetHostName(false), node.substr(0, node.find('.')).c_str());
    const GStr full = GetHostName(true);
    EXPECT_EQ(full, node.find('.') == std::string::npos ? GetHostName(false) : GStr(node.c_str()));
  }
  const char* tcpip = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters]\n";
  {
    ScopedStore store(std::string(tcpip) + "\"Hostname\"=\"collector7\"\n\"Domain\"=\"corp.example\"\n");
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
    // The raw system call changes the calling thread alone, whereas the C library's setresuid
    // changes all threads of the process. An id of -1 stays as it is, and since the real and saved
    // ids remain root, the thread can switch back below.
    ASSERT_EQ(syscall(SYS_setresuid, -1, uid, -1), 0);
    body();
    ASSERT_EQ(syscall(SYS_setresuid, -1, 0, -1), 0);
  });
  thread.join();
}

class GetUserIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "impersonation needs root";
  }
  const GStr host_ = GetHostName(false);
};

// The first argument asks for the calling thread's account rather than the process's, and the
// second leaves out the host. With no impersonation the first makes no difference.
TEST_F(GetUserIdentityTest, ProcessAccountAsHostBackslashUser) {
  EXPECT_EQ(GetUserIdentity(true, false), host_ + "\\root");
  EXPECT_EQ(GetUserIdentity(false, false), host_ + "\\root");
  EXPECT_EQ(GetUserIdentity(true, true), "root");
}

TEST_F(GetUserIdentityTest, ImpersonatingThreadShowsItsAccountAndLevel) {
  AsThreadUser(65534, [&] {
    EXPECT_EQ(GetUserIdentity(true, false), host_ + "\\nobody (SecurityImpersonation)");
    EXPECT_EQ(GetUserIdentity(true, true), "nobody");
    EXPECT_EQ(GetUserIdentity(false, false), host_ + "\\root") << "the process's account";
  });
}

TEST_F(GetUserIdentityTest, AnAccountThatCannotBeLookedUpBecomesAnErrorText) {
  // The number is chosen to have no account. The error text replaces the whole result, host
  // included, and nothing is raised.
  AsThreadUser(4242421, [] {
    EXPECT_EQ(GetUserIdentity(true, false), "[Error: No mapping between account names and security IDs was done. (1332)]");
  });
}

}  // namespace
