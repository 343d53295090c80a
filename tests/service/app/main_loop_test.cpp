#include "service/app/main_loop.h"

#include <deque>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "engine/foundation/errors/gfatalexc.h"
#include "platform/base/last_error.h"
#include "service/app/service_boundary.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_section_values.h"
#include "tests/fakes/log_capture.h"

namespace {

constexpr int64_t kStart = 1'800'000'000 - 1800;  // half past an hour

// One wait of the event loop as the test scripts it.
struct Step {
  enum Kind { kTimeout, kFd, kStop, kFail } kind = kTimeout;
  uint64_t after_ms = 0;  // kFd, kStop: how long into the wait it happens
  int fd = 0;             // kFd: the fd that becomes readable
};

// A poller that moves the fake clock instead of sleeping: a slice without a
// scripted event takes its whole time-out.
class ClockPoller final : public platform::EventPoller {
 public:
  ClockPoller(FakeClock& clock, platform::Event& stop) : clock_(clock), stop_(stop) {}

  std::deque<Step> script;
  std::vector<int> timeouts;
  // Stop after this many waits when the script has run out.
  size_t stop_after = 100000;

  bool Add(int fd, uint64_t token, platform::WatchFor) override {
    tokens_[fd] = token;
    return true;
  }
  void Remove(int fd) override { tokens_.erase(fd); }
  bool Poll(int timeout_ms, std::vector<uint64_t>& ready) override {
    ready.clear();
    timeouts.push_back(timeout_ms);
    if (stop_.Wait(platform::Deadline(0)) == platform::WaitResult::kAcquired) {
      // set before the wait: its fd is readable at once, as under epoll
      ready.push_back(tokens_.at(stop_.fd()));
      return true;
    }
    Step step;
    if (!script.empty()) {
      step = script.front();
      script.pop_front();
    } else if (timeouts.size() >= stop_after) {
      step.kind = Step::kStop;
    }
    switch (step.kind) {
      case Step::kTimeout:
        clock_.AdvanceMs(static_cast<uint64_t>(timeout_ms));
        return true;
      case Step::kFd:
        clock_.AdvanceMs(step.after_ms);
        ready.push_back(tokens_.at(step.fd));
        return true;
      case Step::kStop:
        clock_.AdvanceMs(step.after_ms);
        stop_.Set();
        ready.push_back(tokens_.at(stop_.fd()));
        return true;
      case Step::kFail:
        platform::SetLastError(platform::kErrorInvalidHandle);
        return false;
    }
    return false;
  }

 private:
  FakeClock& clock_;
  platform::Event& stop_;
  std::map<int, uint64_t> tokens_;
};

struct ScriptedFiles final : GSectionFiles {
  time_t due = 0;
  int passes = 0;
  int rewatch_calls = 0;
  int rewatched_at_call = -1;  // the call of WatchAgainIfLost that finds the directory back
  // What a pass does besides counting; true when it handled a file.
  std::function<bool()> on_pass = [] { return false; };
  void Scan() override {}
  bool ProcessFiles() override {
    ++passes;
    return on_pass();
  }
  bool HasActiveFile() const override { return due != 0; }
  time_t next_due() const override { return due; }
  bool WatchAgainIfLost() override { return ++rewatch_calls == rewatched_at_call; }
};

class MainLoopTest : public ::testing::Test {
 protected:
  MainLoopTest() : clock_(kStart * 1000000), use_clock_(clock_) {
    auto poller = std::make_unique<ClockPoller>(clock_, *stop_);
    poller_ = poller.get();
    events_ = std::make_unique<platform::EventLoop>(std::move(poller));
    GSection& section = load_section(sections_, FakeSectionValues{{"directory", "/in"}, {"url", "null"}}, "key", "s1");
    auto files = std::make_unique<ScriptedFiles>();
    files_ = files.get();
    section.SetFiles(std::move(files));
    parts_.log_is_open = [this] { return log_open_; };
    parts_.close_log = [this] {
      ++log_closes_;
      log_open_ = false;
    };
    parts_.memory_load = [this] {
      if (loads_.empty()) return 10;
      const int load = loads_.front();
      loads_.pop_front();
      return load;
    };
    parts_.dump_system_info = [this] { ++dumps_; };
    parts_.detect_drive_changes = [this] {
      ++drive_polls_;
      return drive_change_at_poll_ == drive_polls_;
    };
    ClearLoggedMessages();
  }

  void Run() {
    GMainLoop loop(sections_, *events_, *stop_, parts_);
    loop.Run();
  }

  int64_t Now() const { return clock_.NowSeconds(); }

  FakeClock clock_;
  ScopedClock use_clock_;
  std::unique_ptr<platform::Event> stop_ = platform::Event::Create(platform::Event::ResetMode::kManual, false);
  ClockPoller* poller_ = nullptr;
  std::unique_ptr<platform::EventLoop> events_;
  GSectionLists sections_;
  ScriptedFiles* files_ = nullptr;
  GMainLoopParts parts_;
  bool log_open_ = false;
  int log_closes_ = 0;
  std::deque<int> loads_;
  int dumps_ = 0;
  int drive_polls_ = 0;
  int drive_change_at_poll_ = -1;
};

TEST_F(MainLoopTest, NothingDueSleeps600SecondsInOneSecondSlices) {
  poller_->stop_after = 601;
  Run();
  ASSERT_EQ(poller_->timeouts.size(), 601u);
  for (int t : poller_->timeouts) EXPECT_EQ(t, 1000);
  EXPECT_EQ(files_->passes, 2) << "one pass, 600 slices, the next pass, stopped in the first slice";
  EXPECT_EQ(drive_polls_, 600) << "drives are looked at after every quiet slice";
  ASSERT_TRUE(LogCaptured());
  EXPECT_EQ(CountLogged("About to sleep for 600.0 seconds"), 2);
  EXPECT_EQ(CountLogged("Sleeping ended due to timeout"), 1);
  EXPECT_EQ(CountLogged("Sleeping ended due to app exit"), 1);
}

TEST_F(MainLoopTest, ADueFileShortensTheWait) {
  files_->due = kStart;  // due now (the next tenth of a second rounds to now)
  poller_->stop_after = 2;
  Run();
  EXPECT_EQ(poller_->timeouts, (std::vector<int>{300, 300}));
  EXPECT_EQ(files_->passes, 2);

  // 20 minutes away: 600 s, not 1200 s
  files_->due = Now() + 1200;
  poller_->timeouts.clear();
  poller_->stop_after = 601;
  stop_->Reset();
  Run();
  EXPECT_EQ(poller_->timeouts.size(), 601u);
  EXPECT_EQ(files_->passes, 4);
}

TEST_F(MainLoopTest, ClosesTheLogBeforeLongWaitsAndAfterTheHour) {
  log_open_ = true;
  files_->due = kStart + 12;  // a wait of 12 s
  poller_->stop_after = 13;
  Run();
  EXPECT_EQ(log_closes_, 1);

  // short waits keep it open until the full hour has come
  log_closes_ = 0;
  log_open_ = true;
  clock_.SetNowMicros((kStart + 1800 - 1) * 1000000);  // 1 s before the hour
  stop_->Reset();
  files_->due = Now() + 2;
  poller_->timeouts.clear();
  poller_->script = {{}, {}, {Step::kStop, 0, 0}};
  // after the first wait of 2 s the file is due again 2 s later: the second
  // plan is made after the full hour
  parts_.memory_load = [this] {
    files_->due = Now() + 2;
    return 10;
  };
  Run();
  EXPECT_EQ(log_closes_, 1);
  EXPECT_EQ(poller_->timeouts, (std::vector<int>{1000, 1000, 1000}));
}

TEST_F(MainLoopTest, AnEventBeforeThePlannedTimeReplansWithoutAPass) {
  int handled = 0;
  events_->Watch(77, [&] {
    ++handled;
    files_->due = Now() + 2;  // a datagram queued a file
  });
  // nothing due: 600 s planned; the event comes 1.5 s into the first slice
  poller_->script = {{Step::kFd, 500, 77}};
  poller_->stop_after = 4;
  Run();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(files_->passes, 2);
  EXPECT_EQ(poller_->timeouts, (std::vector<int>{1000, 1000, 1000, 300}));
  ASSERT_TRUE(LogCaptured());
  EXPECT_EQ(CountLogged("Sleeping ended due to other reason (192)"), 1);
  EXPECT_EQ(CountLogged("About to sleep for 600.0 seconds"), 1);
  EXPECT_EQ(CountLogged("About to sleep for 2.0 seconds"), 1);
}

TEST_F(MainLoopTest, AnEventAfterThePlannedTimeGoesOnToAPass) {
  int handled = 0;
  events_->Watch(77, [&] { ++handled; });
  files_->due = kStart;  // 300 ms planned
  poller_->script = {{Step::kFd, 300, 77}};
  poller_->stop_after = 2;
  Run();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(files_->passes, 2);
}

TEST_F(MainLoopTest, ADriveChangeEndsTheWaitAtOnce) {
  drive_change_at_poll_ = 3;
  poller_->stop_after = 4;
  Run();
  EXPECT_EQ(files_->passes, 2) << "the pass after the drive change";
  EXPECT_EQ(poller_->timeouts.size(), 4u);
}

// A lost watch is tried before each plan and after every quiet slice; the
// directory coming back ends the wait, since its scan may have queued files.
TEST_F(MainLoopTest, AWatchOpenedAgainEndsTheWaitAtOnce) {
  files_->rewatched_at_call = 4;  // the plan, then slices 1, 2 and 3
  poller_->stop_after = 4;
  Run();
  EXPECT_EQ(files_->passes, 2) << "the pass after the directory came back";
  EXPECT_EQ(poller_->timeouts.size(), 4u);
  EXPECT_EQ(files_->rewatch_calls, 5) << "and the plan after that pass";
}

// The mount table's change fd is one of the loop's fds: the slice in which it
// fires asks the drives at once, and a new drive goes to a pass, not to a
// replanned wait.
TEST_F(MainLoopTest, ADriveChangeSeenAfterAnEventGoesToAPassAtOnce) {
  int handled = 0;
  events_->Watch(77, [&] { ++handled; });
  poller_->script = {{Step::kFd, 200, 77}};
  drive_change_at_poll_ = 1;
  poller_->stop_after = 2;
  Run();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(drive_polls_, 1);
  EXPECT_EQ(files_->passes, 2);
  EXPECT_EQ(poller_->timeouts, (std::vector<int>{1000, 1000}));
  EXPECT_EQ(CountLogged("Sleeping ended due to timeout"), 1);
  EXPECT_EQ(CountLogged("Sleeping ended due to other reason (192)"), 0);
}

TEST_F(MainLoopTest, MemoryLoadsDumpAt96And97AndAgainAfterFallingBelowHalf) {
  loads_ = {96, 97, 97, 40, 96};
  files_->due = kStart;
  files_->on_pass = [this] {
    clock_.AdvanceMs(1000);  // turns a second apart: each one reads the load
    return false;
  };
  poller_->stop_after = 5;
  Run();
  EXPECT_EQ(files_->passes, 5);
  EXPECT_EQ(dumps_, 3);
  EXPECT_TRUE(loads_.empty()) << "the watch runs once more after the stop";
}

TEST_F(MainLoopTest, TheMemoryLoadIsReadAtMostOnceASecond) {
  int readings = 0;
  parts_.memory_load = [&readings] {
    ++readings;
    return 10;
  };
  files_->due = kStart;  // waits of 300 ms: turns at 0.3 s, 0.6 s, ... 1.5 s, then the stop
  poller_->stop_after = 6;
  Run();
  EXPECT_EQ(files_->passes, 6);
  EXPECT_EQ(readings, 2) << "after the first wait and 1.2 s later";
}

TEST_F(MainLoopTest, AStopDuringATransferIsSeenAfterItsPass) {
  files_->due = kStart;
  int transfers = 0;
  files_->on_pass = [this, &transfers] {
    ++transfers;
    clock_.AdvanceMs(5000);  // the delivery takes a while; the stop comes meanwhile
    stop_->Set();
    return true;
  };
  Run();
  EXPECT_EQ(transfers, 1) << "the transfer ends, and no further pass starts";
  EXPECT_EQ(poller_->timeouts, (std::vector<int>{300})) << "the wait after the pass ends at once";
  ASSERT_TRUE(LogCaptured());
  EXPECT_EQ(CountLogged("Sleeping ended due to app exit"), 1);
}

TEST_F(MainLoopTest, AStopRequestedBeforeTheLoopEndsTheFirstWaitWithTheClosingLines) {
  stop_->Set();
  Run();
  EXPECT_EQ(files_->passes, 1);
  EXPECT_EQ(poller_->timeouts.size(), 1u) << "one wait, ended by the stop";
  EXPECT_EQ(CountLogged("About to sleep for 600.0 seconds"), 1);
  EXPECT_EQ(CountLogged("Sleeping ended due to app exit"), 1);
}

TEST_F(MainLoopTest, AFailedWaitStopsTheServiceWithAMessage) {
  poller_->script = {{Step::kFail, 0, 0}};
  try {
    Run();
    ADD_FAILURE() << "no message";
  } catch (const GStr& message) {
    EXPECT_EQ(message.view().substr(0, 27), "Waiting for events failed: ");
  }
}

// An engine exception raised inside the loop (an internal delivery's, say)
// reaches the main routine's boundary: it is logged there, the process goes
// on, and the same loop could be entered again.
TEST_F(MainLoopTest, AnEngineExceptionInAPassIsLoggedAtTheBoundaryNotFatal) {
  files_->due = kStart;
  files_->on_pass = []() -> bool { throw new GFuncExc(new GErrMsg('S', 17, nullptr, "test:1")); };
  EXPECT_FALSE(RunProtected([this] { Run(); }));
  ASSERT_EQ(CountLogged("Got exception: GFuncExc\n\t"), 1);
  EXPECT_EQ(files_->passes, 1);

  files_->on_pass = [] { return false; };
  poller_->stop_after = 1;
  EXPECT_TRUE(RunProtected([this] { Run(); }));
  EXPECT_EQ(files_->passes, 2);
}

}  // namespace
