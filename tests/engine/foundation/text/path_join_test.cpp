/*
 * Checks that JoinPath puts one separator between directory and name: a trailing slash or
 * backslash already counts as one, and an empty directory gives the name alone, without a leading
 * slash.
 */
#include "engine/foundation/text/path_join.h"

#include <gtest/gtest.h>

namespace {

TEST(PathJoinTest, OneSlashBetweenDirectoryAndName) {
  struct Case {
    const char* directory;
    const char* name;
    const char* expected;
  } cases[] = {
      {"/srv/src", "app.dat", "/srv/src/app.dat"},
      {"/srv/src/", "app.dat", "/srv/src/app.dat"},
      {"D:\\src\\", "app.dat", "D:\\src\\app.dat"},
      {"/var/log", "logs/req_%Y.log", "/var/log/logs/req_%Y.log"},
      {"", "app.dat", "app.dat"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.directory, c.name), c.expected) << c.directory;
}

}  // namespace
