#include "engine/core/background/background_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto/imported_key_cache.h"
#include "platform/crypto/wincrypt.h"
#include "tests/engine/core/background/background_test_fixture.h"

namespace {

TEST(BackgroundWaitLimit, PendingWorkShortensTheWait) {
  struct Case {
    bool pending;
    bool busy;
    int limit_ms;
  };
  const Case cases[] = {{false, false, 60000}, {false, true, 5000}, {true, false, 1000}, {true, true, 1000}};
  for (const Case& c : cases) {
    EXPECT_EQ(BackgroundWaitLimitMs(c.pending, c.busy), c.limit_ms) << c.pending << c.busy;
  }
}

TEST_F(BackgroundTest, StartUpMakesTheThreadAndShutDownStopsIt) {
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  BackgroundThread* bg = Background();
  ASSERT_NE(bg, nullptr);
  EXPECT_TRUE(bg->IsRunning());
  EXPECT_NE(bg->GetThreadId(), 0u);
  EXPECT_EQ(bg->generation, 0);
  EXPECT_EQ(bg->GetRunTime(), 0) << "idle";
  EXPECT_EQ(global.GetBackgroundThread(true), bg) << "the running one is kept";
  global_.reset();  // returns only once the thread has ended
}

// A wake that meets the thread in a pass only leaves a note: the thread must
// read it before it sleeps again and run a pass that begins after the wake.
TEST_F(BackgroundTest, AWakeDuringAPassBringsAnotherPass) {
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  BackgroundThread& bg = *Background();
  std::latch in_pass{1}, woken{1};
  std::atomic<bool> held{false};
  cache().during_collection = [&] {
    if (held.exchange(true)) return;
    in_pass.count_down();
    woken.wait();
  };
  const uint64_t first = bg.NextPassEnd();
  clock_.AdvanceMs(61000);  // the pass collects, and waits there
  bg.Wake();
  in_pass.wait();
  const uint64_t later = bg.NextPassEnd();
  EXPECT_GT(later, first);
  bg.Wake();
  woken.count_down();
  // Without the note the thread would sleep its idle minute.
  EXPECT_TRUE(bg.AwaitPasses(later, 20000)) << "the wake was lost";
}

// Wakes from several threads at once, in every state of the thread: none is
// lost.
TEST_F(BackgroundTest, EveryWakeBringsALaterPassWhileOthersWakeItToo) {
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  BackgroundThread& bg = *Background();
  std::atomic<bool> done{false};
  std::vector<std::thread> wakers;
  for (int i = 0; i < 3; ++i) {
    wakers.emplace_back([&] {
      while (!done.load()) bg.Wake();
    });
  }
  for (int round = 0; round < 200; ++round) ASSERT_NO_FATAL_FAILURE(RunPass(bg)) << "round " << round;
  done.store(true);
  for (std::thread& waker : wakers) waker.join();
}

TEST_F(BackgroundTest, CollectionsComeEvery120SecondsWhenIdleAnd5WhileRequestsRun) {
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  BackgroundThread& bg = *Background();
  EXPECT_EQ(bg.GetNextPassTime(), Now() + 60);

  ASSERT_NO_FATAL_FAILURE(RunPass(bg));
  EXPECT_EQ(cache().collections, 0) << "not due yet";

  clock_.AdvanceMs(61000);
  ASSERT_NO_FATAL_FAILURE(RunPass(bg));
  EXPECT_EQ(cache().collections, 1) << "a thorough collection";
  EXPECT_EQ(bg.GetNextPassTime(), Now() + 120);

  bg.BeginRequest();
  clock_.AdvanceMs(121000);
  ASSERT_NO_FATAL_FAILURE(RunPass(bg));
  EXPECT_EQ(cache().collections, 1) << "a light one leaves the cache to its round";
  EXPECT_EQ(bg.GetNextPassTime(), Now() + 5);
  bg.EndRequest(-1);

  // The clock set back a day: due again within 120 seconds.
  clock_.SetNowMicros(clock_.NowMicros() - int64_t{86400} * 1000000);
  ASSERT_NO_FATAL_FAILURE(RunPass(bg));
  EXPECT_EQ(bg.GetNextPassTime(), Now() + 120);
}

// The thread is held inside a collection, so no pass of its own can move its
// next pass on while the clock runs past the limit.
TEST_F(BackgroundTest, AStuckThreadIsAbandonedForANewOne) {
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  BackgroundThread* stuck = Background();
  // Shared with the held thread, which leaves the collection only after the
  // test's own frame is gone.
  struct Hold {
    std::latch in_pass{1}, released{1};
    std::atomic<bool> held{false};
  };
  const auto hold = std::make_shared<Hold>();
  cache().during_collection = [hold] {
    if (hold->held.exchange(true)) return;
    hold->in_pass.count_down();
    hold->released.wait();
  };
  struct Release {
    std::shared_ptr<Hold> hold;
    ~Release() { hold->released.count_down(); }
  } release_at_end{hold};
  clock_.AdvanceMs(61000);  // a collection is due: the pass stays in it
  stuck->Wake();
  hold->in_pass.wait();
  EXPECT_FALSE(stuck->IsStuck()) << "due, but not yet for long";
  clock_.AdvanceMs(300 * 1000);
  EXPECT_TRUE(stuck->IsStuck());
  EXPECT_EQ(global.GetBackgroundThread(false), nullptr);
  BackgroundWorker* fresh = global.GetBackgroundThread(true);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, stuck);
  EXPECT_FALSE(fresh->IsStuck());
  EXPECT_NE(EngineLog().find("!!! Background thread is stuck - abandoning thread and spawning new.."),
            std::string::npos);
}

TEST_F(BackgroundTest, ARegistryChangeWithoutAutoReloadOnlyNotesIt) {
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  BackgroundThread& bg = *Background();
  TouchInstanceKey();
  // The watch wakes the thread once the kernel tells; a pass woken for
  // another reason may come first.
  for (int pass = 0; pass < 10; ++pass) {
    const uint64_t done = bg.GetPassCount();
    if (global.HaveSettingsChanged()) break;
    ASSERT_TRUE(bg.AwaitPasses(done + 1)) << "the thread ended";
  }
  EXPECT_TRUE(global.HaveSettingsChanged());
  EXPECT_FALSE(global.IsRestartScheduled());
  EXPECT_EQ(global.GetRestartCount(), 0);
  EXPECT_NE(EngineLog().find("Background thread: detected changes in registry settings"), std::string::npos);
}

TEST_F(BackgroundTest, ARegistryChangeWithAutoReloadRestartsAndStartsTheEngineAgain) {
  Configure("\"auto reload\"=dword:00000001\n\"sysinfo acl\"=\"10.1.2.3\"\n");
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  BackgroundThread* first = Background();
  ASSERT_NE(first, nullptr);
  const GStr acl_before = global.GetSysinfoAcl()->GetText();

  clock_.AdvanceMs(6000);  // past the error log's repeat check, should a test before have logged the same
  TouchInstanceKey();
  first->AwaitEnd();  // it restarted the engine and handed over to its successor

  EXPECT_EQ(global.GetRestartCount(), 1);
  EXPECT_TRUE(global.IsInitialised()) << global.GetHaltText().str();
  EXPECT_TRUE(global.IsHealthy());
  EXPECT_FALSE(global.IsRestartScheduled());
  EXPECT_EQ(global.GetSysinfoAcl()->GetText().str(), acl_before.str());
  EXPECT_EQ(acl_before.str(), "10.1.2.3");
  const std::string log = EngineLog();
  EXPECT_NE(log.find("Background thread: detected changes in registry settings"), std::string::npos) << log;
  EXPECT_NE(log.find("Restarted:"), std::string::npos) << log;
  EXPECT_NE(log.find("(#1)"), std::string::npos) << log;

  BackgroundWorker* second = global.GetBackgroundThread(false);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->generation, 1);
}

TEST_F(BackgroundTest, ARestartDropsTheSharedPartsButKeepsTheAccessList) {
  Configure("\"sysinfo acl\"=\"10.1.2.3\"\n");
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  const auto acl = global.GetSysinfoAcl();
  ASSERT_NE(global.FindCache(), nullptr);
  // A key kept from a key text.
  platform::HCRYPTPROV provider = 0;
  platform::HCRYPTKEY key = 0;
  ASSERT_TRUE(platform::CryptAcquireContextA(&provider, nullptr, nullptr, platform::PROV_RSA_FULL,
                                             platform::CRYPT_VERIFYCONTEXT));
  ASSERT_TRUE(platform::CryptGenKey(provider, platform::AT_KEYEXCHANGE, 512u << 16, &key));
  platform::ImportedKeys().Keep("key text", "phrase", key);
  platform::CryptDestroyKey(key);
  platform::CryptReleaseContext(provider, 0);
  ASSERT_EQ(platform::ImportedKeys().Size(), 1u);

  ASSERT_TRUE(global.Restart());
  EXPECT_FALSE(global.IsInitialised());
  EXPECT_EQ(global.FindCache(), nullptr);
  EXPECT_EQ(platform::ImportedKeys().Size(), 0u);
  EXPECT_EQ(global.GetParams(), nullptr);
  EXPECT_EQ(global.GetSysinfoAcl(), acl) << "never open to every client";
  EXPECT_EQ(global.GetHaltText().str(),
            "The application is currently being restarted.\nPlease wait a moment and then try again!");
  EXPECT_EQ(global.GetBackgroundThread(false), nullptr) << "of the older generation";

  ASSERT_TRUE(global.Init());
  EXPECT_EQ(global.GetRestartCount(), 1);
  ASSERT_NE(global.GetBackgroundThread(false), nullptr);
  EXPECT_EQ(global.GetBackgroundThread(false)->generation, 1);
}

}  // namespace
