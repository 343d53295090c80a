/*
 * Tables of paths with the directory and the base name that a split at the last slash must give.
 */
#include "platform/files/path_parts.h"

#include <gtest/gtest.h>

namespace {

// A path without a slash lies in ".", and in "/a" the only slash is the root itself and is kept.
TEST(DirectoryOf, TakesEverythingBeforeTheLastSlash) {
  const struct {
    const char* path;
    const char* directory;
  } cases[] = {
      {"/var/lib/kestro/registry.reg", "/var/lib/kestro"},
      {"a/b", "a"},
      {"/a", "/"},
      {"b", "."},
      {"", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::DirectoryOf(c.path), c.directory) << c.path;
}

// Nothing follows the slash in "dir/", so its name is empty.
TEST(BaseNameOf, TakesEverythingAfterTheLastSlash) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/var/lib/kestro/registry.reg", "registry.reg"},
      {"sub/dir/a.txt", "a.txt"},
      {"a.txt", "a.txt"},
      {"/a", "a"},
      {"dir/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::BaseNameOf(c.path), c.name) << c.path;
}

}  // namespace
