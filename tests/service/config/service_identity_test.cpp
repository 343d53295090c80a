/*
 * Checks which service names are accepted, namely ASCII letters, digits, dot, dash and underscore
 * without a leading dot, and which names are shown.
 */
#include "service/config/service_identity.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceIdentityTest, NamesThatCanBecomeUnitAndKeyNames) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"Kestro", true},      {"k1", true},         {"site-2_b.test", true}, {"", false},
      {"../etc/x", false},   {"a/b", false},       {"a\\b", false},         {".hidden", false},
      {"with blank", false}, {"semi;colon", false}, {"k@1", false},          {"\xe9t\xe9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidServiceName(c.name), c.valid) << c.name;
  // 64 characters is the longest name allowed.
  EXPECT_TRUE(IsValidServiceName(GStr('k', 64)));
  EXPECT_FALSE(IsValidServiceName(GStr('k', 65)));
}

TEST(ServiceIdentityTest, DefaultNameAndDisplayName) {
  // A null pointer stands for no name given.
  EXPECT_EQ(ServiceNameOrDefault(nullptr), "Kestro");
  EXPECT_EQ(ServiceNameOrDefault("k1"), "k1");
  // The display name carries the version, so this text changes with it.
  EXPECT_EQ(ServiceDisplayName("Kestro"), "Kestro v 2.9.9");
}

}  // namespace
