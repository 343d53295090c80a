// Helpers for tests of waits and locks: a thread that holds an object until
// told to let go, a call made on another thread, and the time a call took.
#pragma once

#include <chrono>
#include <functional>
#include <latch>
#include <thread>

// Runs `take` on its own thread, then waits for Finish() before `give_back`,
// so the main thread knows the object is held from construction on.
class HoldingThread {
 public:
  HoldingThread(std::function<void()> take, std::function<void()> give_back)
      : thread_([this, take = std::move(take), give_back = std::move(give_back)] {
          take();
          taken_.count_down();
          finish_.wait();
          give_back();
        }) {
    taken_.wait();
  }
  ~HoldingThread() { Finish(); }
  void Finish() {
    if (!thread_.joinable()) return;
    finish_.count_down();
    thread_.join();
  }

 private:
  std::latch taken_{1};
  std::latch finish_{1};
  std::thread thread_;
};

template <typename Call>
std::chrono::milliseconds TimeOf(Call call) {
  auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// The result of `call` run on a thread of its own.
template <typename Call>
auto OnOtherThread(Call call) {
  decltype(call()) result{};
  std::thread([&] { result = call(); }).join();
  return result;
}
