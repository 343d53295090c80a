// A request as a per-thread object sees it (ThreadRequest), set and read by
// the test; Main runs the test's `main` when one is given.
//
//   refptr<FakeThreadRequest> request = new FakeThreadRequest("/a.zml");
//   request->connected = false;
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/thread/thread_request.h"
#include "engine/values/scopes/scope_stack.h"
#include "tests/fakes/fake_request.h"

class FakeThreadRequest : public ThreadRequest {
 public:
  explicit FakeThreadRequest(GStr path = GStr()) : path(path) {}

  bool GetHeader(const char*, GStr&) override { return false; }
  GStr GetParam(const char* name) override {
    std::lock_guard<std::mutex> guard(lock);
    auto found = params.find(name);
    return found == params.end() ? GStr() : GStr(found->second.c_str());
  }
  GStr GetUrlPath() override { return path; }
  GStr GetQueryString() override { return GStr(); }
  GStr GetLanguage() override { return GStr(); }
  void AddError(const refptr<GErrMsg>&) override {}
  void AddError(const refptr<ZenItem>& entry) override { error_entries.push_back(entry); }
  ScopeStack& GetScopeStack() override { return scopes; }

  DWORD Main() override {
    ++main_runs;
    return main ? main() : HSE_STATUS_SUCCESS;
  }
  void Completed() override { ++completions; }
  bool IsAborted() override { return aborted; }
  bool IsClientConnected() override {
    if (on_connected_check) on_connected_check();
    return connected || ignore_disconnect;
  }
  void SetIgnoreClientDisconnect(bool ignore) override { ignore_disconnect = ignore; }
  bool IsIgnoringClientDisconnect() override { return ignore_disconnect; }
  int64_t GetSessionDestroyedTime() override { return session_destroyed; }
  void SetOutputError(uint32_t code) override { output_error = code; }
  void SetDBWaitTime(double milliseconds) override { db_wait_ms = milliseconds; }
  bool GetPageLocation(GStr& file, int32_t& line) override {
    if (page_file.IsEmpty()) return false;
    file = page_file;
    line = page_line;
    return true;
  }
  void ReportUnhealthy(const GStr& text) override {
    std::lock_guard<std::mutex> guard(lock);
    unhealthy_reports.push_back(text);
  }
  int32_t GetRequestNumber() override { return number; }
  GStr GetStartTimeText() const override { return start_time; }
  bool IsOutputOpen() override { return connected; }
  GSession* GetSession() override { return session; }
  // A hash with the request's number and path.
  refptr<ZenItem> GetStats() override {
    refptr<ZenItem> stats = new ZenItem();
    stats->SetHash();
    stats->SetHashItem(new ZenItem(static_cast<double>(number), 0), "number");
    stats->SetHashItem(new ZenItem(path.c_str()), "path");
    return stats;
  }

  GStr path;
  GStr start_time;
  ScopeStack scopes;
  std::function<DWORD()> main;
  std::function<void()> on_connected_check;
  std::atomic<int> main_runs{0};
  std::atomic<int> completions{0};
  std::atomic<bool> connected{true};
  std::atomic<bool> ignore_disconnect{false};
  std::atomic<bool> aborted{false};
  std::atomic<int64_t> session_destroyed{0};
  std::atomic<uint32_t> output_error{0};
  double db_wait_ms = 0;
  GStr page_file;
  int32_t page_line = 0;
  std::map<std::string, std::string> params;  // the application parameters it reads
  std::atomic<int32_t> number{0};
  GSession* session = nullptr;
  std::mutex lock;
  std::vector<GStr> unhealthy_reports;
  std::vector<refptr<ZenItem>> error_entries;  // what error_addrow handed over, in order
};
