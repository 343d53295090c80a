// A thread object for the values (ValuesThread) that a test installs for its
// own thread: a request with a real scope stack (or none), a current line,
// and a page part the test sets.
//
//   FakeValuesThread thread;              // installed until it goes
//   thread.request->GetScopeStack().PushScope(new GScope("var"));
//   thread.request = nullptr;             // no request from now on
#pragma once

#include "engine/values/host/detached_request.h"
#include "engine/values/host/values_thread.h"
#include "engine/values/scopes/scope_stack.h"

using FakeValuesRequest = DetachedRequest;

class FakeValuesThread : public ValuesThread {
 public:
  // Becomes the calling thread's object; no thread has one once it goes.
  FakeValuesThread() {
    Installed() = this;
    InstallValuesThreadProvider(&FakeValuesThread::Current);
  }
  ~FakeValuesThread() {
    Installed() = nullptr;
    InstallValuesThreadProvider(nullptr);
  }
  FakeValuesThread(const FakeValuesThread&) = delete;
  FakeValuesThread& operator=(const FakeValuesThread&) = delete;

  ValuesRequest* GetRequest() override { return request.get(); }
  int32_t GetLine() override { return line; }
  void SetLine(int32_t new_line) override { line = new_line; }
  int32_t AddLine(int32_t lines) override {
    const int32_t before = line;
    if (line >= 0) line += lines;
    return before;
  }
  PagePartView* GetPagePart() override { return page_part; }

  refptr<FakeValuesRequest> request = new FakeValuesRequest();
  int32_t line = -1;
  PagePartView* page_part = nullptr;

 private:
  // Only the installing thread has the object; others find none.
  static FakeValuesThread*& Installed() {
    thread_local FakeValuesThread* installed = nullptr;
    return installed;
  }
  static ValuesThread* Current() { return Installed(); }
};
