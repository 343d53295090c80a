/*
 * Drives the service manager with nothing but a temporary unit directory, following a unit from
 * creation through a refused duplicate to deletion. Results are judged both by the manager's
 * answers and by reading the directory itself, so a wrong file cannot hide behind a right return
 * value.
 */
#include <gtest/gtest.h>

#include "platform/service_manager.h"
#include "tests/platform/temp_dir.h"

namespace {

// The unit-file half of the manager, without systemctl: what tests and
// machines without systemd can check.
class SystemdManagerTest : public testing::Test {
 protected:
  // Returns a new manager on each call, so a test can try several directories.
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
  EXPECT_NE(ReadFile(dir_ / "k1.service").find("ExecStart=\"/usr/bin/kestro\" running_as_service k1"),
            std::string::npos);

  // The duplicate brings another program on purpose: finding the old path afterwards shows that
  // the refused call wrote nothing over the unit.
  EXPECT_FALSE(manager->CreateService("k1", "again", {"/usr/bin/other"}, error_));
  EXPECT_EQ(error_, "The specified service already exists.");
  EXPECT_NE(ReadFile(dir_ / "k1.service").find("/usr/bin/kestro"), std::string::npos) << "not replaced";

  // A unit that exists but was never started reports stopped, and a stop request for it returns
  // false.
  EXPECT_EQ(manager->QueryServiceState("k1"), platform::ServiceState::kStopped);
  EXPECT_FALSE(manager->StopService("k1")) << "without systemd nothing runs";
  ASSERT_TRUE(manager->DeleteService("k1", error_)) << error_;
  EXPECT_FALSE(manager->ServiceExists("k1"));
  // Deleting twice must fail with its own message, so a caller can tell an absent service from a
  // deleted one.
  EXPECT_FALSE(manager->DeleteService("k1", error_));
  EXPECT_EQ(error_, "The specified service does not exist as an installed service.");
}

TEST_F(SystemdManagerTest, LeavesNoTemporaryFilesBehind) {
  auto manager = Manager(dir_.path());
  ASSERT_TRUE(manager->CreateService("k1", "k1", {"/usr/bin/kestro"}, error_));
  EXPECT_FALSE(manager->CreateService("k1", "k1", {"/usr/bin/kestro"}, error_));
  int files = 0;
  // Checks each name as well as the count, so a temporary file left in place of the unit would be
  // noticed.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "k1.service");
  }
  EXPECT_EQ(files, 1);
}

TEST_F(SystemdManagerTest, OpenFailsWithoutAUsableUnitDirectory) {
  // The directory must already exist; Open reports its absence.
  EXPECT_FALSE(Manager(dir_ / "missing")->Open(error_));
  EXPECT_NE(error_.find("No such file or directory"), std::string::npos) << error_;
  std::string file = dir_.Write("plain", "x");
  EXPECT_FALSE(Manager(file)->Open(error_));
  EXPECT_NE(error_.find("Not a directory"), std::string::npos) << error_;
}

}  // namespace
