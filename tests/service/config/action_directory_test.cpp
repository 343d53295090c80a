/*
 * Checks how an action's directory argument becomes a path with one closing slash: absolute ones
 * stand alone, others go below /watch, and backslashes count as slashes, so \srv\x is absolute.
 */
#include "service/config/action_directory.h"

#include <gtest/gtest.h>

namespace {

TEST(ActionDirectory, AbsoluteRelativeAndMapped) {
  struct Row {
    const char* argument;
    const char* expected;
  };
  const Row rows[] = {
      {"/srv/out", "/srv/out/"},
      {"/srv/out/", "/srv/out/"},
      {"done", "/watch/done/"},
      {"done\\sub", "/watch/done/sub/"},
      {"\\srv\\x", "/srv/x/"},
  };
  for (const Row& r : rows) {
    GStr out;
    ASSERT_TRUE(ActionDirectory("/watch", r.argument, out)) << r.argument;
    EXPECT_EQ(out, r.expected) << r.argument;
  }
}

}  // namespace
