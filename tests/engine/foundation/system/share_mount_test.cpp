/*
 * Drives MountShare with a registry that maps two shares to local directories and with a shell
 * script in the role of the mount helper. The script writes its arguments and the credentials it
 * was given into the temporary directory, where the tests read them back. Failures show in the
 * return value, the thread's last error and the captured log lines. The directory and the registry
 * store are shared by the whole suite, while the mount settings and the log capture are new for
 * each test.
 */
#include "engine/foundation/system/share_mount.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/foundation/registry/product_policy.h"
#include "platform/base/last_error.h"
#include "platform/registry/registry_store.h"
#include "tests/engine/foundation/error_log_capture.h"
#include "tests/fakes/temp_dir.h"

namespace {

// Shares: "\\fs1\data" on a directory that is no mount point (the helper
// mounts it), "\\local\share" on an existing directory.
class ShareMountTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallProductPolicy();
    dir_ = new TempDir();
    // Only "local" is created. "mnt" stays missing, which is what makes the fs1 share fail when
    // there is no helper.
    std::filesystem::create_directory(*dir_ / "local");
    platform::RegistryPaths paths;
    // The backslashes are halved twice, by C++ and by the .reg syntax: eight in the source are
    // four in the file and two in the value's name, which so reads \\fs1\data.
    paths.config = dir_->Write("config.reg",
                               "Windows Registry Editor Version 5.00\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\PathMap]\n"
                               "\"\\\\\\\\fs1\\\\data\"=\"" + *dir_ / "mnt" + "\"\n"
                               "\"\\\\\\\\local\\\\share\"=\"" + *dir_ / "local" + "\"\n");
    paths.config_dir.clear();
    paths.state = *dir_ / "state.reg";
    store_ = new platform::RegistryStore(paths);  // outlives every helper thread
  }
  // The directory goes, its objects stay: a timed-out helper's thread may
  // still use the store.
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_->path(), ignored);
  }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the mount helper runs only as root";
    system_.store = store_;
    // No file has this name, so a test that does not call UseHelper runs without a helper.
    system_.helper = *dir_ / "no-helper";
    system_.credentials_dir = dir_->path();
    // Removed before each test, so that the file's presence means the helper ran in this very
    // test.
    std::filesystem::remove(*dir_ / "args");
  }

  // A mount helper that records its arguments and credentials file, then runs `tail`.
  void UseHelper(const std::string& tail) {
    const std::string& d = dir_->path();
    // The arguments are share, directory, "-o" and options, so $4 is "credentials=" and a file
    // name, and the script strips the prefix. It copies the file's content and mode while it runs,
    // because the file is gone once MountShare returns.
    system_.helper = dir_->Write("mount.cifs", "#!/bin/sh\n"
                                               "printf '%s\\n' \"$@\" > " + d + "/args\n"
                                               "cred=${4#credentials=}\n"
                                               "cat \"$cred\" > " + d + "/creds\n"
                                               "stat -c %a \"$cred\" > " + d + "/mode\n" + tail + "\n");
    chmod(system_.helper.c_str(), 0700);
  }

  static inline TempDir* dir_ = nullptr;
  static inline platform::RegistryStore* store_ = nullptr;
  platform::CifsMountSystem system_;
  ErrorLogCapture log_;
};

TEST_F(ShareMountTest, PathsThatAreNoSharesNeedNoMounting) {
  // A share starts with two backslashes. The last path has only one, since the source doubles it.
  for (const char* path : {"/srv/data", "D:\\data", "relative\\dir", "\\single"}) {
    EXPECT_TRUE(MountShare(path, "u", "p", 1, system_)) << path;
  }
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(ShareMountTest, WithoutTheHelperAnExistingDirectoryIsConnected) {
  // The folder "in" is not created anywhere, so it is the directory mapped to the share itself
  // that has to exist.
  EXPECT_TRUE(MountShare("\\\\local\\share\\in", "u", "p", 5, system_));
  EXPECT_TRUE(log_.lines().empty());

  platform::SetLastError(0);
  EXPECT_FALSE(MountShare("\\\\fs1\\data", "u", "p", 5, system_)) << "its directory does not exist";
  EXPECT_EQ(platform::GetLastError(), platform::kErrorBadNetPath);
}

TEST_F(ShareMountTest, AShareWithoutAMappingFailsAndIsLogged) {
  platform::SetLastError(0);
  EXPECT_FALSE(MountShare("\\\\nomap\\x", "u", "p", 5, system_));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorBadNetPath);
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_EQ(log_.lines()[0], "Mounting of share '\\\\nomap\\x' failed:\nThe network path was not found. (53)");
}

TEST_F(ShareMountTest, TheHelperGetsTheCredentialsInAPrivateFileOnly) {
  UseHelper("exit 0");
  EXPECT_TRUE(MountShare("\\\\fs1\\data\\in", "CORP\\bob", "s3cret", 5, system_));
  const std::string args = ReadFile(*dir_ / "args");
  // The folder below the share is left out of the mount source, so \\fs1\data\in becomes
  // //fs1/data. The prefix stops where the variable part of the credentials file's name begins.
  const std::string prefix =
      "//fs1/data\n" + *dir_ / "mnt" + "\n-o\ncredentials=" + dir_->path() + "/cifs-credentials-";
  EXPECT_EQ(args.substr(0, prefix.size()), prefix) << args;
  EXPECT_EQ(args.find("s3cret"), std::string::npos) << "never on the command line";
  // The account CORP\bob is split at the backslash into a user name line and a domain line.
  EXPECT_EQ(ReadFile(*dir_ / "creds"), "username=bob\npassword=s3cret\ndomain=CORP\n");
  EXPECT_EQ(ReadFile(*dir_ / "mode"), "600\n");
  // "credentials=" has 12 characters. The length takes off one more for the line break that printf
  // puts after the last argument.
  const std::string credentials = args.substr(args.find("credentials=") + 12, args.size() - args.find("credentials=") - 13);
  EXPECT_FALSE(std::filesystem::exists(credentials)) << "removed after the mount";
}

TEST_F(ShareMountTest, AFailingHelperReportsItsErrorAndIsLogged) {
  // The 13 in the helper's message is the errno for a refused permission and decides the reported
  // error. The exit status 32 does not name the cause.
  UseHelper("echo 'mount error(13): Permission denied' >&2; exit 32");
  platform::SetLastError(0);
  EXPECT_FALSE(MountShare("\\\\fs1\\data", "bob", "wrong", 5, system_));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_EQ(log_.lines()[0], "Mounting of share '\\\\fs1\\data' failed:\nAccess is denied. (5)");

  UseHelper("exit 1");
  EXPECT_FALSE(MountShare("\\\\fs1\\data", "bob", "wrong", 5, system_));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorBadNetPath) << "a failure without an errno";
}

TEST_F(ShareMountTest, AHelperThatHangsIsCutOffAtTheLimit) {
  // With exec, sleep replaces the shell, so ending the helper process ends the sleep too and no
  // grandchild is left running.
  UseHelper("exec sleep 30");
  platform::SetLastError(0);
  EXPECT_FALSE(MountShare("\\\\fs1\\data", "bob", "pw", 1, system_));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorTimeout);
}

TEST_F(ShareMountTest, ALineBreakInTheCredentialsIsRefused) {
  UseHelper("exit 0");
  // The credentials file holds one setting per line, so this password would add a second username
  // line to it.
  EXPECT_FALSE(MountShare("\\\\fs1\\data", "bob", "pw\nusername=root", 5, system_));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
  EXPECT_FALSE(std::filesystem::exists(*dir_ / "args")) << "the helper never ran";
}

}  // namespace
