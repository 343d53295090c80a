/*
 * Checks how trace file names are built and altered, and which names a caller may supply.
 */
#include "engine/core/trace/trace_file_names.h"

#include <gtest/gtest.h>

namespace {

TEST(TraceFileNames, NamesAreBuiltInsideTheLogDirectory) {
  // The number is written as uppercase hex without padding, and a trailing slash on the directory
  // is not doubled.
  EXPECT_EQ(TraceFileName("/var/log/strovane", 0x1A2B), "/var/log/strovane/tmp_1A2B_0.trc");
  EXPECT_EQ(TraceFileName("/var/log/strovane/", 7), "/var/log/strovane/tmp_7_0.trc");
  EXPECT_EQ(DirectoryOf("/var/log/tmp_7_0.trc"), "/var/log");
  EXPECT_EQ(WithExtension("/var/log.d/tmp_7_0.trc", "err"), "/var/log.d/tmp_7_0.err");
  // The dot in "log.d" belongs to the directory, so ".old" is appended instead of replacing what
  // follows that dot.
  EXPECT_EQ(WithExtension("/var/log.d/kept", "old"), "/var/log.d/kept.old");
  GStr name = "/var/log.d/tmp_7_0.trc";
  SetRotationDigit(name, 3);
  EXPECT_EQ(name, "/var/log.d/tmp_7_3.trc");
}

TEST(TraceFileNames, OnlyPlainNamesMayBeGivenToATrace) {
  const struct {
    const char* name;
    // Dots inside a longer name are fine; exactly "." or "..", either kind of slash, and a colon
    // are refused.
    bool plain;
  } cases[] = {
      {"x.log", true},    {"..x", true},   {"a..b", true},  {"...", true},   {nullptr, false}, {"", false},
      {"..", false},      {".", false},    {"../x", false}, {"a/b", false},  {"/x", false},    {"\\x", false},
      {"a\\b", false},    {"C:x", false},  {"c:", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << (c.name ? c.name : "(null)");
}

}  // namespace
