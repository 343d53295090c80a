// An engine instance of a test's own for mod_strovane to serve: a name no
// other test uses (engines of one name hand over to each other machine-wide),
// its settings in a registry store in the test's directory with its source
// and log directories there, and the server environment that points the
// engine at that store.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fakes/temp_dir.h"

class EngineInstance {
 public:
  // `settings`: more .reg lines of the instance's key.
  explicit EngineInstance(const TempDir& dir, const std::string& settings = "")
      : name_("web" + std::to_string(getpid()) + "n" + std::to_string(++made_)), log_dir_(dir / (name_ + "-logs")) {
    const std::string source = dir / (name_ + "-pages");
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(log_dir_);
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + name_;
    const std::string store = dir.Write(name_ + ".reg", "Windows Registry Editor Version 5.00\n\n" + key +
                                                             "]\n\"Source Directory\"=\"" + source +
                                                             "\"\n\"Log Directory\"=\"" + log_dir_ + "\"\n" +
                                                             settings + key + "\\Database Contexts]\n");
    environment_ = {"KESTRO_REGISTRY_CONFIG=" + store, "KESTRO_REGISTRY_STATE=" + dir / (name_ + "-state.reg")};
  }

  const std::string& name() const { return name_; }
  const std::vector<std::string>& environment() const { return environment_; }
  // The engine's error log so far (every month's file).
  std::string ErrorLog() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(log_dir_)) {
      if (entry.path().filename().string().rfind("error_", 0) == 0) text += ReadFile(entry.path());
    }
    return text;
  }

 private:
  static inline std::atomic<int> made_{0};
  std::string name_;
  std::string log_dir_;
  std::vector<std::string> environment_;
};
