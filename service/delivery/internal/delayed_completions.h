// The completions of a host's asynchronous writes: each one is run a fixed
// delay after its write, in the order of the writes, on the one thread this
// object owns.
//
// Add returns at once; the completion function runs on the thread, never
// under the object's lock, so it may write again (and so Add again). AwaitIdle
// waits until everything added has completed, which a host calls before it
// lets go of the request the completions belong to. The destructor completes
// what is still due, then ends the thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class DelayedCompletions {
 public:
  using Complete = std::function<void(uint32_t bytes)>;

  DelayedCompletions(std::chrono::milliseconds delay, Complete complete);
  ~DelayedCompletions();
  DelayedCompletions(const DelayedCompletions&) = delete;
  DelayedCompletions& operator=(const DelayedCompletions&) = delete;

  // The write of `bytes` completes `delay` from now.
  void Add(uint32_t bytes);
  void AwaitIdle();

 private:
  struct Due {
    std::chrono::steady_clock::time_point at;
    uint32_t bytes;
  };

  void Run();

  const std::chrono::milliseconds delay_;
  const Complete complete_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Due> due_;
  bool completing_ = false;
  bool stopping_ = false;
  std::thread thread_;
};
