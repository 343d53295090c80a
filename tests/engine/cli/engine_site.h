// A whole engine in the test's process, as strovane-cli makes it, over pages
// the test writes below "/public/" (which needs no login) of a temporary
// source directory: many requests to one engine, whose cache keeps what
// they loaded. The clock is a FakeClock, so that file checks are the
// test's to trigger.
//
//   WritePage("a.zml", "..."); Start(); Answer a = Get("/public/a.zml");
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/cli/cli_engine.h"
#include "engine/cli/cli_host.h"
#include "tests/fakes/cli_answer.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/scoped_registry.h"
#include "tests/fakes/temp_dir.h"

class EngineSite : public ::testing::Test {
 protected:
  // 2026-12-10 12:00:00 UTC.
  static constexpr int64_t kStart = 1796904000;

  EngineSite() { std::filesystem::create_directories(dir_ / "pages/public"); }

  // Writes `name` below the source directory ("public/..." for a page a
  // client may ask for), modified `age` seconds before the clock's time.
  // The file is put in place whole, with its time: the engine's background
  // thread, woken by the directory watch, must not find it half written,
  // since the fake clock does not move on to the check that would find the
  // rest.
  void WritePage(const std::string& name, const std::string& text, int64_t age = 3 * 3600) {
    const std::string path = dir_ / ("pages/" + name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string staged = dir_ / "staged-page";
    dir_.Write("staged-page", text);
    const time_t at = static_cast<time_t>(clock_.NowMicros() / 1000000 - age);
    const timespec times[2] = {{at, 0}, {at, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, staged.c_str(), times, 0), 0) << staged;
    std::filesystem::rename(staged, path);
  }
  void Advance(int64_t seconds) { clock_.AdvanceMs(static_cast<uint64_t>(seconds) * 1000); }

  void Start() {
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tuvik Software\\Strovane\\" + instance_;
    registry_ = std::make_unique<ScopedRegistry>(key + "]\n\"Source Directory\"=\"" + (dir_ / "pages") +
                                                 "\"\n\"Log Directory\"=\"" + dir_.path() + "\"\n" + key +
                                                 "\\Database Contexts]\n");
    engine_ = std::make_unique<CliEngine>(instance_, CliEngine::Role::kBeside);
    ASSERT_TRUE(engine_->Start(stderr));
  }

  CliAnswer Get(const std::string& path) {
    CliHttpRequest request;
    request.path = path;
    CliHost host(request);
    engine_->Global().ProcessRequest(host.ecb());
    return ReadCliAnswer(host.Answer());
  }
  GGlobal& Global() { return engine_->Global(); }

  FakeClock clock_{kStart * 1000000};
  ScopedClock use_clock_{clock_};
  TempDir dir_;
  // A name of its own: its engine must not meet another test's.
  const std::string instance_ = "site" + std::to_string(getpid());
  std::unique_ptr<ScopedRegistry> registry_;
  std::unique_ptr<CliEngine> engine_;
};
