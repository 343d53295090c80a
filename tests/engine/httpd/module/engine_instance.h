// An engine instance of a test's own for mod_strovane to serve: a name no
// other test uses (engines of one name hand over to each other machine-wide),
// its settings in a registry store in the test's directory with its source
// and log directories there, and the server environment that points the
// engine at that store.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fakes/apache_server.h"
#include "tests/fakes/temp_dir.h"

class EngineInstance {
 public:
  // `settings`: more .reg lines of the instance's key; `log_dir`: where its
  // logs go, when not in a directory of its own.
  explicit EngineInstance(const TempDir& dir, const std::string& settings = "", const std::string& log_dir = "")
      : name_("web" + std::to_string(getpid()) + "n" + std::to_string(++made_)),
        log_dir_(log_dir.empty() ? dir / (name_ + "-logs") : log_dir),
        source_dir_(dir / (name_ + "-pages")),
        store_(dir / (name_ + ".reg")) {
    std::filesystem::create_directories(source_dir_);
    std::filesystem::create_directories(log_dir_);
    WriteSettings(settings);
    environment_ = {"KESTRO_REGISTRY_CONFIG=" + store_, "KESTRO_REGISTRY_STATE=" + dir / (name_ + "-state.reg")};
  }

  // Writes the instance's settings anew, with `settings` as its more lines;
  // a served engine sees the whole file change at once (readable to all).
  void WriteSettings(const std::string& settings) {
    settings_ = settings;
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + name_;
    const std::string next = store_ + ".next";
    std::ofstream(next) << "Windows Registry Editor Version 5.00\n\n" + key + "]\n\"Source Directory\"=\"" +
                               source_dir_ + "\"\n\"Log Directory\"=\"" + log_dir_ + "\"\n" + settings + key +
                               "\\Database Contexts]\n" + contexts_;
    std::filesystem::permissions(next, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    std::filesystem::rename(next, store_);
  }

  // Gives the instance database contexts: `contexts` are the .reg lines of
  // its "Database Contexts" key and of the contexts' subkeys; `environment`
  // what the engine's process needs to reach them (ODBC configuration).
  void UseDatabase(const std::string& contexts, const std::vector<std::string>& environment) {
    contexts_ = contexts;
    environment_.insert(environment_.end(), environment.begin(), environment.end());
    WriteSettings(settings_);
  }

  // The instance's key in the registry store.
  std::string key() const { return "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + name_; }
  const std::string& name() const { return name_; }
  const std::string& source_dir() const { return source_dir_; }
  const std::vector<std::string>& environment() const { return environment_; }
  const std::string& log_dir() const { return log_dir_; }
  // What a test's httpd needs to serve this instance through mod_strovane.
  ApacheServer::Options ServerOptions(int threads) const {
    ApacheServer::Options options;
    options.module = KESTRO_ENGINE_MODULE;
    options.instance = name_;
    options.environment = environment_;
    options.threads = threads;
    return options;
  }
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
  std::string source_dir_;
  std::string store_;
  std::vector<std::string> environment_;
  std::string settings_;
  std::string contexts_;
};
