// Mistakes operators make in the field, through the real "kestro interactive"
// program on a temporary registry store.
#include <gtest/gtest.h>

#include <string>

#include "platform/process/process_run.h"
#include "tests/service/app/kestro_process.h"

namespace {

constexpr int kTimeoutMs = 10000;

TEST(KestroFieldFaults, ASecondInstanceOfOneServiceOnOneStoreRefusesToStart) {
  TempDir dir;
  KestroProcess first(dir);
  first.Start("\"url\"=\"null\"\n");
  // Any case names the same service.
  platform::ProcessResult second = platform::RunProcess(
      {"/usr/bin/env", "KESTRO_REGISTRY_CONFIG=" + (dir / "config.reg"), "KESTRO_REGISTRY_STATE=" + (dir / "state.reg"),
       KESTRO_BINARY, "interactive", "kestrotest"},
      kTimeoutMs);
  ASSERT_TRUE(second.started) << second.output;
  EXPECT_FALSE(second.timed_out) << "the second instance ran on";
  EXPECT_EQ(second.exit_code, 1) << second.output;
  EXPECT_NE(second.output.find("kestrotest is already running on this registry store"), std::string::npos)
      << second.output;
  EXPECT_EQ(first.Count("monitoring directory"), 1u) << first.Log();

  // Once the first has stopped, the name is free again.
  ASSERT_TRUE(first.Stop());
  first.Restart();
}

}  // namespace
