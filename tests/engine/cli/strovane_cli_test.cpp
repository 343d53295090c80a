// strovane-cli run as a program, on a registry store of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process_run.h"
#include "tests/fakes/temp_dir.h"

namespace {

constexpr int kTimeoutMs = 30000;

class StrovaneCliTest : public ::testing::Test {
 protected:
  // Runs strovane-cli with `args` on the store `config` (text of a .reg file).
  platform::ProcessResult Run(const std::string& config, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {STROVANE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    options.environment = std::vector<std::string>{
        "KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", "Windows Registry Editor Version 5.00\n\n" + config),
        "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg")};
    return platform::RunProcess(argv, kTimeoutMs, options);
  }

  TempDir dir_;
};

constexpr const char* kApp =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\app]\n"
    "\"Source Directory\"=\"/tmp\"\n"
    "\"sourcedirectory\"=\"/misspelt\"\n"
    "\"run as\"=\"DOM\\\\svc:N0t-Sh0wn\"\n"
    "\"rfs quota\"=\"1.5m\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\app\\Database Contexts]\n"
    "\"Default Context\"=\"main\"\n";

TEST_F(StrovaneCliTest, StrictSettingsNameTheUnknownValue) {
  const platform::ProcessResult result = Run(kApp, {"settings", "--strict", "app2"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output,
            "Error C002: Unknown registry key value\n"
            "Unknown registry value 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\app\\sourcedirectory' !\n");
}

TEST_F(StrovaneCliTest, LenientSettingsPrintTheFieldsButNoPassword) {
  const platform::ProcessResult result = Run(kApp, {"settings", "app2"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  for (const char* line : {"instance name: app2\n", "key path: SOFTWARE\\Tuvik Software\\Strovane\\app\n",
                           "run as: DOM\\svc\n", "source directory: /tmp\n", "rfs quota: 1572864\n",
                           "user limit: 10\n", "default context: main\n", "sysinfo access list: 127.0.0.1\n"}) {
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "in:\n" << result.output;
  }
  EXPECT_EQ(result.output.find("N0t-Sh0wn"), std::string::npos) << result.output;
}

TEST_F(StrovaneCliTest, AMissingInstanceIsAnErrorOnlyWhenStrict) {
  const platform::ProcessResult strict = Run("", {"settings", "--strict", "nothing"});
  EXPECT_EQ(strict.exit_code, 1);
  EXPECT_EQ(strict.output.rfind("Error C001: Invalid registry key\nCannot open the registry key "
                                "'HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\nothing'",
                                0),
            0u)
      << strict.output;
  EXPECT_EQ(Run("", {"settings", "nothing"}).exit_code, 0);
}

TEST_F(StrovaneCliTest, WrongUsageExitsWithTwo) {
  EXPECT_EQ(Run("", {}).exit_code, 2);
  EXPECT_EQ(Run("", {"settings"}).exit_code, 2);
}

}  // namespace
