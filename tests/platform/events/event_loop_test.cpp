/*
 * Checks how the event loop turns ready descriptors into handler calls, first with a scripted
 * poller and then with a real pipe, an event and signals. The loop gives the poller a token with
 * each fd, Poll hands tokens back, and the loop runs the handlers that belong to them. The
 * scripted tests keep a reference to the poller after its ownership has moved into the loop, so
 * they can set batches and read removals for as long as the loop lives.
 */
#include "platform/events/event_loop.h"

#include <signal.h>
#include <unistd.h>

#include <deque>
#include <thread>

#include <gtest/gtest.h>

#include "platform/threads/event.h"
#include "platform/service/stop_signals.h"

namespace {

using platform::EventLoop;

// A poller that answers each Poll with the next scripted batch of fds.
class ScriptedPoller final : public platform::EventPoller {
 public:
  std::deque<std::vector<int>> batches;
  std::vector<int> removed;

  bool Add(int fd, uint64_t token, platform::WatchFor) override {
    tokens_[fd] = token;
    // Only a negative fd is refused, which gives a test a simple way to make Watch fail.
    return fd >= 0;
  }
  void Remove(int fd) override { removed.push_back(fd); }
  bool Poll(int, std::vector<uint64_t>& ready) override {
    ready.clear();
    // An exhausted script is a successful poll with nothing ready. The timeout is ignored, so
    // Wait(1000) costs no real time here.
    if (batches.empty()) return true;
    // Remove leaves tokens_ alone, so a batch can still deliver the token of an unwatched fd, as a
    // late kernel event might.
    for (int fd : batches.front()) ready.push_back(tokens_[fd]);
    batches.pop_front();
    return true;
  }

 private:
  std::map<int, uint64_t> tokens_;
};

TEST(EventLoop, RunsTheHandlersOfReadyFdsOnly) {
  auto poller = std::make_unique<ScriptedPoller>();
  ScriptedPoller& script = *poller;
  EventLoop loop(std::move(poller));
  std::vector<int> calls;
  loop.Watch(10, [&] { calls.push_back(10); });
  loop.Watch(11, [&] { calls.push_back(11); });
  script.batches = {{11}, {}, {10, 11}};
  EXPECT_EQ(loop.Wait(1000), EventLoop::WaitResult::kEvents);
  EXPECT_EQ(loop.Wait(1000), EventLoop::WaitResult::kTimeout);
  EXPECT_EQ(loop.Wait(1000), EventLoop::WaitResult::kEvents);
  EXPECT_EQ(calls, (std::vector<int>{11, 10, 11}));
  EXPECT_EQ(loop.Watch(-1, [] {}), 0u) << "an fd the poller refuses is not registered";
}

TEST(EventLoop, AHandlerMayUnwatchOthersAndItself) {
  auto poller = std::make_unique<ScriptedPoller>();
  ScriptedPoller& script = *poller;
  EventLoop loop(std::move(poller));
  std::vector<int> calls;
  EventLoop::Id second = 0, first = 0;
  // The first handler removes the second (a departing drive ending another
  // section) and itself, in the batch in which both are ready.
  first = loop.Watch(20, [&] {
    calls.push_back(20);
    loop.Unwatch(second);
    loop.Unwatch(first);
  });
  second = loop.Watch(21, [&] { calls.push_back(21); });
  // The second batch names both fds again after they were unwatched. Their stale tokens run
  // nothing, so that wait counts as a timeout and not as events.
  script.batches = {{20, 21}, {20, 21}};
  EXPECT_EQ(loop.Wait(0), EventLoop::WaitResult::kEvents);
  EXPECT_EQ(loop.Wait(0), EventLoop::WaitResult::kTimeout);
  EXPECT_EQ(calls, (std::vector<int>{20}));
  EXPECT_EQ(script.removed, (std::vector<int>{21, 20}));
  loop.Unwatch(first);  // unknown ids are ignored
  EXPECT_EQ(script.removed.size(), 2u);
}

TEST(EventLoop, EpollSeesAPipeAndTheStopEvent) {
  EventLoop loop;
  ASSERT_TRUE(loop.valid());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int pipe_calls = 0;
  loop.Watch(fds[0], [&] {
    char ch;
    // Empties the pipe, so the later wait ends because of the stop event and not because of a byte
    // left over.
    ASSERT_EQ(::read(fds[0], &ch, 1), 1);
    ++pipe_calls;
  });
  auto stop = platform::Event::Create(platform::Event::ResetMode::kManual, false);
  ASSERT_TRUE(stop);
  bool stop_seen = false;
  loop.Watch(stop->fd(), [&] { stop_seen = true; });

  EXPECT_EQ(loop.Wait(0), EventLoop::WaitResult::kTimeout);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_EQ(loop.Wait(1000), EventLoop::WaitResult::kEvents);
  EXPECT_EQ(pipe_calls, 1);

  // Set from another thread (a stop request): the wait ends at once.
  std::thread setter([&] { stop->Set(); });
  // EXPECT and not ASSERT: returning before the join would destroy a joinable thread, which calls
  // std::terminate.
  EXPECT_EQ(loop.Wait(10000), EventLoop::WaitResult::kEvents);
  setter.join();
  EXPECT_TRUE(stop_seen);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(StopSignals, TermAndIntArriveAsEventsInsteadOfEndingTheProcess) {
  platform::StopSignals signals;
  ASSERT_TRUE(signals.valid());
  EventLoop loop;
  std::vector<int> taken;
  loop.Watch(signals.fd(), [&] { taken.push_back(signals.Take()); });
  // With no signal pending, Take answers 0 and does not block.
  EXPECT_EQ(signals.Take(), 0);
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  EXPECT_EQ(loop.Wait(5000), EventLoop::WaitResult::kEvents);
  // Sent only after SIGTERM has been taken, so the order in taken does not depend on how pending
  // signals are queued.
  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  EXPECT_EQ(loop.Wait(5000), EventLoop::WaitResult::kEvents);
  EXPECT_EQ(taken, (std::vector<int>{SIGTERM, SIGINT}));
}

}  // namespace
