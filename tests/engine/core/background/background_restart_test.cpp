// What makes the background thread restart the engine, and what holds a
// restart back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cstring>
#include <latch>
#include <string>
#include <thread>

#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/settings/gsettings.h"
#include "platform/net/handover_socket.h"
#include "tests/engine/core/background/background_test_fixture.h"
#include "tests/fakes/fake_thread_request.h"
#include "tests/fakes/text_count.h"

namespace {

bool Readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, 0) == 1;
}

// Waits until `fd` is readable.
bool AwaitReadable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return poll(&ready, 1, -1) == 1;
}

// Whether a process holds the hand-over name (the test takes it otherwise,
// and lets it go again).
bool NameHeld(const std::string& name) {
  platform::HandOverSocket probe;
  return probe.TryOwn(name) == platform::HandOverSocket::Claim::kTakenByOther;
}

// Two processes of the instance "t", as far as the hand-over name goes; the
// engine's threads belong to one of them, which outlives the engine.
class HandOverRestart : public BackgroundTest {
 protected:
  ~HandOverRestart() override { global_.reset(); }

  const std::string name_ = HandOver::NameOf("t");
  HandOver older_process_;
  HandOver newer_process_;
};

// The older process hands over for good: its engine restarts and stays
// down, so that the newer process serves the instance alone.
TEST_F(HandOverRestart, ANewerProcessOfTheInstanceMakesTheOlderOneStopServing) {
  UseHandOver(older_process_);
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  BackgroundThread* first = Background();
  ASSERT_NE(first, nullptr);

  const int waiting = newer_process_.Open(name_);
  ASSERT_GE(waiting, 0);
  first->AwaitEnd();  // it restarted the engine

  EXPECT_TRUE(older_process_.HasYielded());
  EXPECT_EQ(global.GetRestartCount(), 1);
  EXPECT_FALSE(global.IsInitialised()) << "started again beside the newer process";
  EXPECT_NE(global.GetHaltText().Find("handed over to a newer process"), -1) << global.GetHaltText().str();
  EXPECT_EQ(global.GetBackgroundThread(false), nullptr);

  // The newer process hears at once that the name is free and takes it.
  ASSERT_TRUE(Readable(waiting));
  EXPECT_FALSE(newer_process_.TakeSignal(name_));
  EXPECT_GE(newer_process_.Retake(name_), 0);
  global_.reset();  // no thread of the older engine took the name back

  const std::string log = EngineLog();
  EXPECT_EQ(CountOccurrences(log, "Signalling previous process (" + name_ + ") to exit"), 1) << log;
  EXPECT_EQ(CountOccurrences(log, "Background thread: a new process has asked us to exit"), 1) << log;
  EXPECT_EQ(CountOccurrences(log, "Previous process no longer active"), 1) << log;
  EXPECT_EQ(CountOccurrences(log, "handed over t, pid "), 1) << log;
  EXPECT_LT(log.find("asked us to exit"), log.find("(#1)")) << log;
  EXPECT_LT(log.find("(#1)"), log.find("handed over t")) << log;
}

// The newer process keeps the instance through restarts of its own engine
// ("auto reload"): it neither yields nor lets the name go.
TEST_F(HandOverRestart, ARestartOfTheNewerProcessKeepsTheInstance) {
  const int older = older_process_.Open(name_);
  ASSERT_GE(older, 0);
  UseHandOver(newer_process_);
  Configure("\"auto reload\"=dword:00000001\n");
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  BackgroundThread* first = Background();
  ASSERT_NE(first, nullptr);

  ASSERT_TRUE(AwaitReadable(older));  // the newer process asks
  ASSERT_TRUE(older_process_.TakeSignal(name_));
  ASSERT_NO_FATAL_FAILURE(RunPass(*first));  // the newer took the name
  ASSERT_TRUE(NameHeld(name_));

  TouchInstanceKey();
  first->AwaitEnd();  // restarted for the changed settings
  EXPECT_EQ(global.GetRestartCount(), 1);
  EXPECT_TRUE(global.IsInitialised()) << global.GetHaltText().str();
  EXPECT_FALSE(newer_process_.HasYielded());
  EXPECT_TRUE(NameHeld(name_)) << "by the newer process";
  EXPECT_EQ(older_process_.Retake(name_), -1) << "the older one never takes it back";
  const std::string log = EngineLog();
  EXPECT_EQ(CountOccurrences(log, "Signalling previous process (" + name_ + ") to exit"), 1) << log;
  EXPECT_EQ(CountOccurrences(log, "handed over"), 0) << log;
}

// An application whose requests wait until the test lets them end.
class WaitingRequests : public GGlobal {
 public:
  WaitingRequests() : GGlobal(false, "t") {}
  refptr<ThreadRequest> CreateRequest(EXTENSION_CONTROL_BLOCK* ecb, GThread& thread) override {
    refptr<FakeThreadRequest> request = new FakeThreadRequest(ecb->lpszPathInfo);
    request->main = [this, &thread] {
      thread.SetRestartAware(restart_aware);
      running.count_down();
      release.wait();
      return HSE_STATUS_SUCCESS;
    };
    return request;
  }

  bool restart_aware = false;
  std::latch running{1};
  std::latch release{1};
};

TEST_F(BackgroundTest, AScheduledRestartWaitsUntilNoRequestRuns) {
  for (const bool restart_aware : {false, true}) {
    SCOPED_TRACE(restart_aware ? "a long-running request" : "a normal request");
    global_.reset();  // before its registry goes
    Configure("");
    auto* owned = new WaitingRequests();
    WaitingRequests& global = *owned;
    global_.reset(owned);
    global.restart_aware = restart_aware;
    ASSERT_TRUE(global.Init()) << global.GetHaltText().str();
    BackgroundThread& bg = *Background();

    EXTENSION_CONTROL_BLOCK ecb{};
    ecb.cbSize = sizeof ecb;
    ecb.lpszPathInfo = const_cast<char*>("/long");
    std::thread request([&] { global.GetThread(true)->RunRequest(&ecb); });
    global.running.wait();

    EXPECT_FALSE(global.Restart()) << "refused while the request runs";
    const uint64_t end = bg.NextPassEnd();
    global.ScheduleRestart();  // wakes the thread
    ASSERT_TRUE(bg.AwaitPasses(end));
    EXPECT_EQ(global.GetRestartCount(), 0) << "held back";
    EXPECT_TRUE(global.IsRestartScheduled());
    EXPECT_TRUE(bg.IsRunning());

    global.release.count_down();
    request.join();
    bg.AwaitEnd();  // the next try, a second later, restarts
    EXPECT_EQ(global.GetRestartCount(), 1);
    EXPECT_FALSE(global.IsRestartScheduled());
    EXPECT_TRUE(global.IsInitialised()) << global.GetHaltText().str();
  }
}

// What a host does before it destroys the application object: after
// Shutdown no background thread runs or is made again, and no restart
// happens; a second call changes nothing.
TEST_F(BackgroundTest, AfterShutdownNoBackgroundThreadRunsAndNoRestartHappens) {
  GGlobal& global = Start();
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  ASSERT_NE(Background(), nullptr);
  global.Shutdown();
  EXPECT_EQ(global.GetBackgroundThread(false), nullptr);
  EXPECT_EQ(global.GetBackgroundThread(true), nullptr);
  global.ScheduleRestart();
  EXPECT_TRUE(global.Restart()) << "nothing left to restart";
  EXPECT_EQ(global.GetRestartCount(), 0);
  EXPECT_TRUE(global.IsInitialised());
  global.Shutdown();
}

class DataFileCheck : public BackgroundTest {
 protected:
  // Writes the data file whole (its digest after `body`) or cut (without),
  // modified at `mtime`.
  void WriteDataFile(const std::string& body, bool whole, time_t mtime) {
    std::string bytes = body;
    if (whole) {
      GMD5 md5;
      md5.Update(kDefaultDataFileSignature, static_cast<int>(strlen(kDefaultDataFileSignature)));
      md5.Update(body.data(), static_cast<int>(body.size()));
      bytes += md5.HexDigest();
    }
    dir_.Write("app.wad", bytes);
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  }
  // Starts the engine with its data file whole, and `values`.
  GGlobal& StartWithDataFile(const std::string& values) {
    WriteDataFile("WAD 1\n", true, 1000000);
    Configure("\"datafile\"=\"" + path_ + "\"\n" + values);
    return Start();
  }
  // Runs a pass that collects.
  void Collect(BackgroundThread& bg) {
    clock_.AdvanceMs((BackgroundThread::kIdlePassSeconds + 1) * 1000);
    ASSERT_NO_FATAL_FAILURE(RunPass(bg));
  }

  const std::string path_ = dir_ / "app.wad";
};

TEST_F(DataFileCheck, AnUpdatedDataFileCountsOnceItIsWhole) {
  GGlobal& global = StartWithDataFile("");
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  BackgroundThread& bg = *Background();
  const char* const kLine = "Background thread: detected updated .WAD file";

  WriteDataFile("WAD 2\n", false, 1000100);  // still being copied
  Collect(bg);
  EXPECT_FALSE(global.HasDataFileChanged());
  EXPECT_EQ(CountOccurrences(EngineLog(), kLine), 0);

  WriteDataFile("WAD 2\n", true, 1000200);
  Collect(bg);
  EXPECT_TRUE(global.HasDataFileChanged());
  EXPECT_EQ(CountOccurrences(EngineLog(), kLine), 1);
  EXPECT_FALSE(global.IsRestartScheduled()) << "without \"auto reload\"";

  Collect(bg);
  EXPECT_EQ(CountOccurrences(EngineLog(), kLine), 1) << "the same file counts once";
}

TEST_F(DataFileCheck, WithAutoReloadAnUpdatedDataFileRestartsTheEngine) {
  GGlobal& global = StartWithDataFile("\"auto reload\"=dword:00000001\n");
  ASSERT_TRUE(started_) << global.GetHaltText().str();
  BackgroundThread& first = *Background();

  WriteDataFile("WAD 2\n", true, 1000100);
  clock_.AdvanceMs((BackgroundThread::kFirstPassSeconds + 1) * 1000);
  first.Wake();
  first.AwaitEnd();
  EXPECT_EQ(global.GetRestartCount(), 1);
  EXPECT_TRUE(global.IsInitialised()) << global.GetHaltText().str();
  EXPECT_NE(EngineLog().find("Background thread: detected updated .WAD file"), std::string::npos) << EngineLog();
}

}  // namespace
