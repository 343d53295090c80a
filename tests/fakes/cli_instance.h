// An engine instance configured for `strovane-cli` runs: its registry
// entries (the source and log directories, and any more values) in a
// configuration file of a test's directory, and the environment that points
// the commands at it. Each run starts an engine of its own.
//
//   CliInstance instance(STROVANE_CLI, dir_.path(), "pages" + pid, source);
//   CliAnswer answer = instance.Request("/public/index.zml");
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/fakes/cli_answer.h"

class CliInstance {
 public:
  static constexpr int kTimeoutMs = 30000;

  // `name` must be the test's own: engines of one name hand over to each
  // other. `values` are more registry lines of the instance's key.
  CliInstance(std::string program, const std::string& directory, std::string name, const std::string& source,
              const std::string& values = "")
      : program_(std::move(program)), name_(std::move(name)) {
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + name_;
    const std::string config = directory + "/config.reg";
    std::ofstream(config, std::ios::binary) << "Windows Registry Editor Version 5.00\n\n"
                                            << key << "]\n\"Source Directory\"=\"" << source
                                            << "\"\n\"Log Directory\"=\"" << directory << "\"\n"
                                            << values << key << "\\Database Contexts]\n";
    options_.environment = std::vector<std::string>{"KESTRO_REGISTRY_CONFIG=" + config,
                                                    "KESTRO_REGISTRY_STATE=" + directory + "/state.reg"};
  }

  // strovane-cli --instance <name> `args`.
  platform::ProcessResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> command = {program_, "--instance", name_};
    command.insert(command.end(), args.begin(), args.end());
    return platform::RunProcess(command, kTimeoutMs, options_);
  }
  // The answer to a GET of `path`.
  CliAnswer Request(const std::string& path) const {
    const platform::ProcessResult result = Run({"request", path});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return ReadCliAnswer(result.output);
  }

 private:
  std::string program_;
  std::string name_;
  platform::ProcessOptions options_;
};
