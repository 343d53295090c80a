/*
 * Checks how MapWindowsPath turns Windows paths into Linux ones using mappings read from a
 * registry key. Each test writes a config.reg into a temporary directory, opens a RegistryStore on
 * it and names the key with SetPathMapKey. That key is held outside the store and stays set from
 * one test to the next, so each test names its own before mapping a drive or share.
 */
#include "platform/registry/path_map.h"

#include <gtest/gtest.h>

#include "platform/base/last_error.h"
#include "tests/fakes/temp_dir.h"

namespace platform {
namespace {

constexpr const char* kMapKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\PathMap";

TEST(PathMap, MapsDrivesAndSharesByTheLongestPrefix) {
  SetPathMapKey(kMapKey);
  TempDir dir;
  RegistryPaths paths;
  // The text is escaped twice, once for C++ and once for the .reg format: the second name reaches
  // the store as \\fs1\data. D: has a trailing slash in its target to show that joining does not
  // double it, and E: holds a number instead of text.
  paths.config = dir.Write("config.reg",
                           "Windows Registry Editor Version 5.00\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\PathMap]\n"
                           "\"D:\"=\"/srv/d/\"\n"
                           "\"\\\\\\\\fs1\\\\data\"=\"/mnt/fs1-data\"\n"
                           "\"\\\\\\\\fs1\\\\data\\\\deep\"=\"/mnt/deep\"\n"
                           "\"E:\"=dword:1\n");
  paths.config_dir.clear();
  paths.state = dir / "state.reg";
  RegistryStore store(paths);
  // Matching ignores case and takes the longest name, so \\fs1\data\deep\z goes to /mnt/deep/z and
  // not to /mnt/fs1-data/deep/z. Paths with no drive or share only have their backslashes turned.
  struct Case {
    const char* windows;
    const char* linux_path;
  } cases[] = {
      {"D:\\in\\file.txt", "/srv/d/in/file.txt"},
      {"d:\\in", "/srv/d/in"},
      {"D:", "/srv/d"},
      {"D:rel\\x", "/srv/d/rel/x"},
      {"\\\\FS1\\Data\\x\\y", "/mnt/fs1-data/x/y"},
      {"\\\\fs1\\data", "/mnt/fs1-data"},
      {"\\\\fs1\\data\\deep\\z", "/mnt/deep/z"},
      {"relative\\dir", "relative/dir"},
      {"/already/linux", "/already/linux"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(MapWindowsPath(c.windows, out, store)) << c.windows;
    EXPECT_EQ(out, c.linux_path) << c.windows;
  }
  // A prefix must end at a path separator: \\fs1\database\x begins with the letters of \\fs1\data
  // but is another share. An unmapped drive and an unmapped share give different errors.
  struct Failure {
    const char* windows;
    uint32_t error;
  } failures[] = {
      {"C:\\x", kErrorPathNotFound},
      {"E:\\x", kErrorPathNotFound},  // a mapping that is no text maps nothing
      {"\\\\fs1\\database\\x", kErrorBadNetPath},
  };
  for (const Failure& f : failures) {
    std::string out;
    EXPECT_FALSE(MapWindowsPath(f.windows, out, store)) << f.windows;
    EXPECT_EQ(GetLastError(), f.error) << f.windows;
  }
}

// The mappings are those of the key the program named: none before it names
// one, none of a key that is no registry path, none of another key.
TEST(PathMap, MapsThroughTheKeyGivenOnly) {
  TempDir dir;
  RegistryPaths paths;
  paths.config = dir.Write("config.reg",
                           "Windows Registry Editor Version 5.00\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\PathMap]\n"
                           "\"D:\"=\"/srv/d\"\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\Map]\n"
                           "\"D:\"=\"/srv/other\"\n");
  paths.state = dir / "state.reg";
  RegistryStore store(paths);
  std::string out;
  // An empty key, an unknown root and a key that does not exist behave alike: drives fail, while
  // relative paths still work as they need no mapping.
  for (const char* key : {"", "NOWHERE\\Map", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Elsewhere"}) {
    SetPathMapKey(key);
    EXPECT_FALSE(MapWindowsPath("D:\\x", out, store)) << key;
    EXPECT_EQ(GetLastError(), kErrorPathNotFound) << key;
    ASSERT_TRUE(MapWindowsPath("relative\\x", out, store)) << key;
    EXPECT_EQ(out, "relative/x");
  }
  // The same store now answers from another key, so the key is looked up on each call and not
  // fixed when the store is built.
  SetPathMapKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\Map");
  ASSERT_TRUE(MapWindowsPath("D:\\x", out, store));
  EXPECT_EQ(out, "/srv/other/x");
  SetPathMapKey(kMapKey);
  ASSERT_TRUE(MapWindowsPath("D:\\x", out, store));
  EXPECT_EQ(out, "/srv/d/x");
}

}  // namespace
}  // namespace platform
