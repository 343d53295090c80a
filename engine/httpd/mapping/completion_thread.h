// The thread that completes asynchronous writes.
//
// An asynchronous write is written at once by the thread that asks for it;
// its completion (the extension's routine, which may write again) must run
// later and elsewhere. One long-lived thread runs them all, in the order they
// were posted, so that the extension's code on that path always meets the
// same thread. Jobs posted by a running job are run too; the destructor runs
// what is still queued and then ends the thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CompletionThread {
 public:
  CompletionThread();
  ~CompletionThread();
  CompletionThread(const CompletionThread&) = delete;
  CompletionThread& operator=(const CompletionThread&) = delete;

  void Post(std::function<void()> job);

 private:
  void Run();

  std::mutex lock_;
  std::condition_variable work_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above exist
};
