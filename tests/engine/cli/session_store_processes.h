// Two engine processes of two instances on one database: the first makes
// sessions and is killed in the middle of its loop, the second lists them
// on its system-information page, as `strovane-cli request` shows it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/process/process_run.h"
#include "tests/engine/cli/engine_process.h"
#include "tests/fakes/odbc_test_drivers.h"
#include "tests/fakes/temp_dir.h"

class SessionStoreProcesses : public ::testing::Test {
 protected:
  // Of this program alone: other programs run engines at the same time.
  SessionStoreProcesses() : maker_("a" + std::to_string(getpid())), viewer_("b" + std::to_string(getpid())) {
    std::filesystem::create_directory(dir_ / "pages");
    for (const std::string& instance : {maker_, viewer_}) std::filesystem::create_directory(dir_ / instance);
  }

  // Both instances use the ODBC data source `source` as their default context.
  void UseDataSource(const std::string& source) {
    std::string config = "Windows Registry Editor Version 5.00\n\n";
    for (const std::string& instance : {maker_, viewer_}) {
      const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance;
      config += key + "]\n\"Source Directory\"=\"" + (dir_ / "pages") + "\"\n\"Log Directory\"=\"" +
                (dir_ / instance) + "\"\n" + key + "\\Database Contexts]\n\"Default Context\"=\"main\"\n" + key +
                "\\Database Contexts\\main]\n\"database source\"=\"" + source + "\"\n";
    }
    environment_ = {"KESTRO_REGISTRY_CONFIG=" + dir_.Write("config.reg", config),
                    "KESTRO_REGISTRY_STATE=" + (dir_ / "state.reg"), std::string("ODBCSYSINI=") + getenv("ODBCSYSINI"),
                    std::string("ODBCINI=") + getenv("ODBCINI")};
  }

  // The whole story on the data source `source`: five sessions made by a
  // killed maker, shown by the viewer.
  void MakeKillAndView(const std::string& source) {
    UseDataSource(source);
    std::vector<std::string> made, stored;
    MakeSessionsAndKill(5, made, stored);
    ASSERT_EQ(made.size(), 5u);
    ExpectTheViewerToShowThem(made, stored);
  }
  // A data source name of this program alone.
  static std::string SourceName() { return "kestro_sessions_" + std::to_string(getpid()); }

  // The maker makes `count` sessions and is killed while it waits to make
  // the next; the ids it printed, and of those the ones it stored a mark of.
  void MakeSessionsAndKill(int count, std::vector<std::string>& made, std::vector<std::string>& stored) {
    EngineProcess maker({SESSION_MAKER, maker_}, environment_);
    for (int i = 0; i < count; ++i) {
      maker.Send("\n");
      const std::string line = maker.ReadLine();
      ASSERT_EQ(line.rfind("session ", 0), 0u) << line << ReadErrorLogs(dir_ / maker_);
      made.push_back(line.substr(8));
      if (i % 2 != 0) continue;
      EXPECT_EQ(maker.ReadLine(), "stored " + made.back());
      stored.push_back(made.back());
    }
    maker.Kill();
    EXPECT_EQ(maker.Wait(), -1) << "ended by the signal";
  }

  // `strovane-cli --instance <viewer> request <path>`; its output.
  std::string RequestFromViewer(const std::string& path) {
    platform::ProcessOptions options;
    options.environment = environment_;
    const std::vector<std::string> argv = {STROVANE_CLI, "--instance", viewer_, "request", path};
    const platform::ProcessResult result = platform::RunProcess(argv, EngineProcess::kTimeoutMs, options);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
  }

  // What the second process shows of the first one's sessions.
  void ExpectTheViewerToShowThem(const std::vector<std::string>& made, const std::vector<std::string>& stored) {
    const std::string list = RequestFromViewer("/sysinfo/session");
    ASSERT_NE(list.find("Sysinfo: Sessions"), std::string::npos) << list;
    for (const std::string& id : made) EXPECT_NE(list.find(">" + id + "</a>"), std::string::npos) << id << "\n" << list;
    for (const std::string& id : stored) {
      const std::string page = RequestFromViewer("/sysinfo/session?id=" + id);
      EXPECT_NE(page.find("kept-" + id), std::string::npos) << page;
    }
    const std::string errors = ReadErrorLogs(dir_ / viewer_);
    EXPECT_EQ(errors.find("Exception"), std::string::npos) << errors;
  }

  TestOdbcDrivers drivers_;
  TempDir dir_;
  const std::string maker_;
  const std::string viewer_;
  std::vector<std::string> environment_;
};
