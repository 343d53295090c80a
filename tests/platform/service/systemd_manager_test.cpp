/*
 * Tests the service manager in two setups that both write unit files into a temporary directory.
 * The first fixture sets just that directory and checks the files, the returned states and the
 * error texts. The second puts a shell script in place of systemctl, so that a test can feed it
 * unit states and read back which commands were sent and in which order. The two script files,
 * states and calls, carry all data between a test and the manager's child processes.
 */
#include <gtest/gtest.h>

#include "platform/service/service_manager.h"
#include "tests/fakes/temp_dir.h"

namespace {

// The unit-file half of the manager, without systemctl: what tests and
// machines without systemd can check.
class SystemdManagerTest : public testing::Test {
 protected:
  // Sets the directory alone; every other option keeps its default.
  std::unique_ptr<platform::ServiceManager> Manager(const std::string& dir) {
    platform::SystemdManagerOptions options;
    options.unit_dir = dir;
    return platform::MakeSystemdManager(options);
  }
  TempDir dir_;
  std::string error_;
};

TEST_F(SystemdManagerTest, CreatesOneUnitPerNameAndDeletesIt) {
  auto manager = Manager(dir_.path());
  ASSERT_TRUE(manager->Open(error_)) << error_;
  EXPECT_FALSE(manager->ServiceExists("k1"));
  ASSERT_TRUE(manager->CreateService("k1", "k1 v 2.9.9", {"/usr/bin/kestro", "running_as_service", "k1"}, error_))
      << error_;
  EXPECT_TRUE(manager->ServiceExists("k1"));
  // The program path is written in quotes while plain arguments stay bare.
  EXPECT_NE(ReadFile(dir_ / "k1.service").find("ExecStart=\"/usr/bin/kestro\" running_as_service k1"),
            std::string::npos);

  // A second create under a taken name must fail and leave the first unit file as it was, which
  // the search for the old program path confirms.
  EXPECT_FALSE(manager->CreateService("k1", "again", {"/usr/bin/other"}, error_));
  EXPECT_EQ(error_, "The specified service already exists.");
  EXPECT_NE(ReadFile(dir_ / "k1.service").find("/usr/bin/kestro"), std::string::npos) << "not replaced";

  EXPECT_EQ(manager->QueryServiceState("k1"), platform::ServiceState::kStopped);
  EXPECT_FALSE(manager->StopService("k1")) << "without systemd nothing runs";
  ASSERT_TRUE(manager->DeleteService("k1", error_)) << error_;
  EXPECT_FALSE(manager->ServiceExists("k1"));
  EXPECT_FALSE(manager->DeleteService("k1", error_));
  EXPECT_EQ(error_, "The specified service does not exist as an installed service.");
}

TEST_F(SystemdManagerTest, LeavesNoTemporaryFilesBehind) {
  auto manager = Manager(dir_.path());
  ASSERT_TRUE(manager->CreateService("k1", "k1", {"/usr/bin/kestro"}, error_));
  EXPECT_FALSE(manager->CreateService("k1", "k1", {"/usr/bin/kestro"}, error_));
  // By now one create has succeeded and one was refused, so a file left over by either path would
  // raise the count or show another name.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "k1.service");
  }
  EXPECT_EQ(files, 1);
}

TEST_F(SystemdManagerTest, OpenFailsWithoutAUsableUnitDirectory) {
  EXPECT_FALSE(Manager(dir_ / "missing")->Open(error_));
  EXPECT_NE(error_.find("No such file or directory"), std::string::npos) << error_;
  // A path that exists but is a plain file must fail too, with a different system error than a
  // missing one.
  std::string file = dir_.Write("plain", "x");
  EXPECT_FALSE(Manager(file)->Open(error_));
  EXPECT_NE(error_.find("Not a directory"), std::string::npos) << error_;
}

}  // namespace

namespace {

// A stand-in systemctl: records its arguments, answers "show" with the next
// line of a script of ActiveState values, and fails "enable" on request.
class ScriptedSystemctlTest : public testing::Test {
 protected:
  // Each run of the script appends its arguments as one line to calls. A show prints the first
  // line of states and then deletes it, so successive queries see successive states. The states
  // file is created first so that show has a file to read in tests that script no states.
  ScriptedSystemctlTest() {
    dir_.Write("states", "");
    std::string script = dir_.Write(
        "systemctl",
        "#!/bin/sh\n"
        "echo \"$*\" >> '" + dir_ / "calls" + "'\n"
        "case \"$1\" in\n"
        "  show) head -n 1 '" + dir_ / "states" + "'; sed -i 1d '" + dir_ / "states" + "' ;;\n"
        "  enable) [ -e '" + dir_ / "refuse" + "' ] && { echo 'Failed to enable unit'; exit 1; } ;;\n"
        "esac\n"
        "exit 0\n");
    // The script is started as a program, so it needs the execute bit.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    platform::SystemdManagerOptions options;
    options.unit_dir = dir_.path();
    options.systemctl = script;
    // Declares systemd as running, so the commands go to the script whatever the test machine
    // runs.
    options.systemd_running = true;
    manager_ = platform::MakeSystemdManager(options);
  }
  // Replaces the whole script of states; give one line per expected query, since a query past the
  // end gets empty output.
  void States(const std::string& lines) { dir_.Write("states", lines); }
  // Holds every call since the fixture was built; nothing clears it between the steps of a test.
  std::string Calls() { return ReadFile(dir_ / "calls"); }

  TempDir dir_;
  std::unique_ptr<platform::ServiceManager> manager_;
  std::string error_;
};

TEST_F(ScriptedSystemctlTest, InstallEnablesTheUnitAfterReloading) {
  ASSERT_TRUE(manager_->CreateService("k1", "k1 v 2.9.9", {"/usr/bin/kestro"}, error_)) << error_;
  // The reload has to come first, so that systemd knows the new unit file before it is asked to
  // enable it.
  EXPECT_EQ(Calls(), "daemon-reload\nenable k1.service\n");
}

TEST_F(ScriptedSystemctlTest, AUnitThatCannotBeEnabledIsNotLeftBehind) {
  // The script tests only whether this file exists, not what it holds.
  dir_.Write("refuse", "");
  EXPECT_FALSE(manager_->CreateService("k1", "k1", {"/usr/bin/kestro"}, error_));
  // The error is what the script printed, without its line end.
  EXPECT_EQ(error_, "Failed to enable unit");
  EXPECT_FALSE(manager_->ServiceExists("k1"));
}

TEST_F(ScriptedSystemctlTest, StopIsSentOnlyToARunningServiceAndFollowedUntilInactive) {
  States("inactive\n");
  EXPECT_FALSE(manager_->StopService("k1")) << "an inactive unit is not running";
  // Comparing the whole log proves that no stop was sent after the state query.
  EXPECT_EQ(Calls(), "show --property=ActiveState --value k1.service\n");

  // "active" right after the stop request: systemd has not taken the queued job yet.
  States("active\nactive\ndeactivating\nfailed\n");
  // StopService reads the first "active" and sends the stop. The three queries below then read
  // "active", "deactivating" and "failed", giving pending, pending and stopped. The second
  // "active" counts as pending only because the manager remembers its own stop request, and
  // "failed" counts as stopped because the unit no longer runs.
  ASSERT_TRUE(manager_->StopService("k1"));
  EXPECT_NE(Calls().find("stop --no-block k1.service\n"), std::string::npos) << Calls();
  EXPECT_EQ(manager_->QueryServiceState("k1"), platform::ServiceState::kStopPending);
  EXPECT_EQ(manager_->QueryServiceState("k1"), platform::ServiceState::kStopPending);
  EXPECT_EQ(manager_->QueryServiceState("k1"), platform::ServiceState::kStopped);
}

TEST_F(ScriptedSystemctlTest, DeleteDisablesTheUnitRemovesItAndReloads) {
  ASSERT_TRUE(manager_->CreateService("k1", "k1", {"/usr/bin/kestro"}, error_));
  ASSERT_TRUE(manager_->DeleteService("k1", error_)) << error_;
  EXPECT_FALSE(manager_->ServiceExists("k1"));
  // The log is cumulative, so the first two commands come from the create. The final reload lets
  // systemd forget the removed unit.
  EXPECT_EQ(Calls(), "daemon-reload\nenable k1.service\ndisable k1.service\ndaemon-reload\n");
}

}  // namespace
