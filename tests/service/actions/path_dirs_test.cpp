#include "service/actions/path_dirs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/foundation/registry/product_policy.h"
#include "platform/registry/registry_store.h"
#include "service/log/service_log.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/scoped_time_zone.h"
#include "tests/fakes/temp_dir.h"

namespace {

class PathDirsTest : public testing::Test {
 protected:
  PathDirsTest() : clock_(2026, 3, 5, 12, 0, 0), zone_("UTC") {
    platform::SetClock(&clock_);
    TheServiceLog().SetFilePattern((log_dir_ / "service.log").c_str());
  }
  ~PathDirsTest() override {
    TheServiceLog().SetFilePattern("");
    platform::SetClock(nullptr);
  }
  std::string Logged() { return ReadFile(log_dir_ / "service.log"); }

  FakeClock clock_;
  ScopedTimeZone zone_;
  TempDir dir_;
  TempDir log_dir_;
};

TEST_F(PathDirsTest, CreatesTheDatedDirectoriesAndExpandsThePath) {
  GStr path((dir_.path() + "/cards/%Y/%m/C_%d.DDD").c_str());
  EXPECT_TRUE(create_path_dirs(path));
  EXPECT_EQ(path, (dir_.path() + "/cards/2026/03/C_05.DDD").c_str());
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "cards/2026/03"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "cards/2026/03/C_05.DDD")) << "the file itself is not made";
  EXPECT_TRUE(create_path_dirs(path)) << "existing directories are fine";
}

TEST_F(PathDirsTest, BackslashesAndRelativePathsWork) {
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  GStr path("in\\%Y\\file.txt");
  EXPECT_TRUE(create_path_dirs(path));
  EXPECT_EQ(path, "in/2026/file.txt");
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "in/2026"));
  std::filesystem::current_path(old);
}

TEST_F(PathDirsTest, AComponentThatIsAFileStopsIt) {
  dir_.Write("plain", "x");
  GStr path((dir_.path() + "/plain/sub/f.txt").c_str());
  EXPECT_FALSE(create_path_dirs(path));
  EXPECT_NE(Logged().find("Destination directory " + dir_.path() + "/plain is not a directory!"), std::string::npos)
      << Logged();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "plain/sub"));
}

TEST_F(PathDirsTest, ADirectoryThatCannotBeCreatedIsLogged) {
  if (geteuid() == 0) {
    // root may create anywhere: a directory under a file is refused to everyone.
    dir_.Write("file", "x");
  }
  ASSERT_EQ(mkdir((dir_ / "locked").c_str(), 0500), 0);
  GStr path((dir_.path() + (geteuid() == 0 ? "/file/x/y" : "/locked/x/y")).c_str());
  EXPECT_FALSE(create_path_dirs(path));
  EXPECT_NE(Logged().find(geteuid() == 0 ? "is not a directory!" : "Cannot create directory " + dir_.path() + "/locked/x: "),
            std::string::npos)
      << Logged();
}

TEST_F(PathDirsTest, DrivesAndSharesAreTheirMappedDirectoriesAndNeverMadeUpLocally) {
  InstallProductPolicy();
  TempDir registry;
  platform::RegistryPaths paths;
  paths.config = registry.Write("config.reg",
                                "Windows Registry Editor Version 5.00\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\PathMap]\n"
                                "\"D:\"=\"" + dir_.path() + "/d\"\n");
  paths.config_dir.clear();
  paths.state = registry / "state.reg";
  platform::RegistryStore store(paths);
  platform::RegistryStore::SetDefault(&store);
  std::filesystem::path old = std::filesystem::current_path();
  TempDir working;
  std::filesystem::current_path(working.path());

  GStr mapped("D:\\out\\%Y\\f.txt");
  EXPECT_TRUE(create_path_dirs(mapped));
  EXPECT_EQ(mapped, (dir_.path() + "/d/out/2026/f.txt").c_str());
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "d/out/2026"));

  struct Case {
    const char* path;
    const char* logged;
  } unmapped[] = {
      {"E:\\out\\%Y\\f.txt", "Cannot create directory E:/out/2026: The system cannot find the path specified. (3)"},
      {"\\\\kestro-unmapped-share\\share\\out\\f.txt", "Cannot create directory //kestro-unmapped-share/share/out: The network path was not found. (53)"},
  };
  for (const Case& c : unmapped) {
    GStr path(c.path);
    EXPECT_FALSE(create_path_dirs(path)) << c.path;
    EXPECT_NE(Logged().find(c.logged), std::string::npos) << Logged();
  }
  EXPECT_TRUE(std::filesystem::is_empty(working.path())) << "nothing made below the working directory";
  EXPECT_FALSE(std::filesystem::exists("/kestro-unmapped-share")) << "nor below the root";

  std::filesystem::current_path(old);
  platform::RegistryStore::SetDefault(nullptr);
}

TEST_F(PathDirsTest, APathWithoutDirectoriesNeedsNothing) {
  for (const char* given : {"file.txt", "/file.txt", ""}) {
    GStr path(given);
    EXPECT_TRUE(create_path_dirs(path)) << given;
  }
}

}  // namespace
