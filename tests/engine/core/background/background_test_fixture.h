// An application object of the instance "t" whose background thread runs:
// a pass at a time on the test's wake-up, on the test's clock.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/core/background/background_thread.h"
#include "engine/core/background/handover.h"
#include "tests/engine/core/global/init_test_fixture.h"

class BackgroundTest : public InitTest {
 protected:
  static constexpr char kInstancePath[] = "SOFTWARE\\Tuvik Software\\Strovane\\t";

  BackgroundTest() {
    // Other test programs run engines of the instance "t" at the same time.
    HandOver::SetScope(std::to_string(getpid()));
    InstallBackgroundThread();
    // The error log drops a line that repeats the last one within 5 s, also
    // when the clock went back: a line of a test before must not hide the
    // same line of this one.
    GLog::AppendError(GStr::Format("Test %s", ::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  ~BackgroundTest() override {
    global_.reset();
    InstallBackgroundWorkerFactory(nullptr);
  }

  BackgroundThread* Background() { return dynamic_cast<BackgroundThread*>(global_->GetBackgroundThread(false)); }
  int64_t Now() const { return clock_.NowMicros() / 1000000; }
  // Wakes the thread and waits until a pass begun after the wake is done:
  // that pass has seen every step of the test before.
  static void RunPass(BackgroundThread& bg) {
    const uint64_t end = bg.NextPassEnd();
    bg.Wake();
    ASSERT_TRUE(bg.AwaitPasses(end)) << "the thread ended";
  }
  // Background threads made from now on belong to the process `process`
  // (it must outlive the application object).
  static void UseHandOver(HandOver& process) {
    static HandOver* current = nullptr;
    current = &process;
    InstallBackgroundWorkerFactory([](GGlobal& global) -> std::unique_ptr<BackgroundWorker> {
      return std::make_unique<BackgroundThread>(global, *current);
    });
  }
  static void TouchInstanceKey() {
    GRegKey key(HKEY_LOCAL_MACHINE, kInstancePath, true);
    ASSERT_TRUE(key.SetString("touched", "1"));
  }
};
