// A host of the engine without a network: it fills one extension control
// block, answers its callbacks from what the test set, and records what the
// engine did with them.
//
//   EcbTestHost host("POST", "/a/b.zml", "x=1");
//   host.SetVariable("REMOTE_ADDR", "192.0.2.7");
//   host.SetHeaders("Cookie: a=1\r\nUser-Agent: t\r\n");     // ALL_RAW
//   host.SetBody("first", {{"second"}, EcbTestHost::Failure(10060)});
//   global.GetThread(true)->RunRequest(host.ecb());
//   host.AwaitCompletions();
//   EXPECT_EQ(host.Written(), "...");
//
// Its own address is the block's ConnID, so several hosts run requests at
// once. Asynchronous writes are copied at once and completed later, in
// order, on one completion thread of the host (HoldCompletions keeps them
// back until ReleaseCompletions). The destructor waits for the completions
// still due. Thread-safe: the callbacks may come from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ecb/extension_control_block.h"

class EcbTestHost {
 public:
  // One step of the body after the available part: bytes that a ReadClient
  // call delivers (a larger buffer than asked is split over calls), or a
  // failure with its last-error number (10060: a time-out).
  struct ReadStep {
    std::string bytes;
    DWORD error = 0;
  };
  static ReadStep Failure(DWORD error) { return ReadStep{std::string(), error}; }

  // What HSE_REQ_SEND_RESPONSE_HEADER_EX (or HSE_REQ_SEND_RESPONSE_HEADER)
  // carried.
  struct HeaderSend {
    std::string status;
    std::string headers;
    bool keep_connection = false;
  };

  explicit EcbTestHost(std::string method = "GET", std::string path = "/", std::string query = std::string());
  ~EcbTestHost();
  EcbTestHost(const EcbTestHost&) = delete;
  EcbTestHost& operator=(const EcbTestHost&) = delete;

  EXTENSION_CONTROL_BLOCK* ecb() { return &ecb_; }

  // --- What the engine is given ---
  void SetVariable(const std::string& name, const std::string& value);
  void RemoveVariable(const std::string& name);
  // The raw header text ("ALL_RAW"), lines ending in CR LF.
  void SetHeaders(const std::string& all_raw) { SetVariable("ALL_RAW", all_raw); }
  void SetContentType(const std::string& type);
  // The body: `available` in the block, then the ReadClient script; the
  // total is their length unless `total` says otherwise (-1).
  void SetBody(const std::string& available, std::vector<ReadStep> script = {}, int64_t total = -1);
  // The host's version; its major number in the high word.
  void SetVersion(DWORD major, DWORD minor = 0) { ecb_.dwVersion = (major << 16) | minor; }
  // HSE_REQ_IS_CONNECTED's answer (true at first).
  void SetConnected(bool connected);
  // Every later write fails with `error` (10054: the client reset the
  // connection): a synchronous one at once, an asynchronous one in its
  // completion.
  void FailWrites(DWORD error);
  void HoldCompletions();
  void ReleaseCompletions();

  // --- What the engine did ---
  // Every byte written, in order.
  std::string Written();
  std::vector<HeaderSend> HeaderSends();
  // The answer as a client saw it: the last head sent (empty without one)
  // and every byte written.
  struct Answer {
    std::string status;
    std::string headers;
    std::string body;
  };
  Answer SentAnswer();
  std::vector<std::string> UnhealthyReports();
  std::vector<std::string> Redirects();
  // The buffer sizes GetServerVariable was called with for `name`.
  std::vector<DWORD> VariableCalls(const std::string& name);
  int WriteCalls(DWORD flags);
  int ReadCalls();
  bool FlushFlagSet();
  bool CompletionRegistered();
  // Waits until every asynchronous write has been completed.
  void AwaitCompletions();
  // Forgets what was written and sent, for the next request through the
  // same host (benchmarks: one completion thread for every request).
  void ForgetAnswer();

 private:
  struct Completion {
    DWORD bytes;
    DWORD error;
  };

  static EcbTestHost& Of(HCONN conn) { return *static_cast<EcbTestHost*>(conn); }
  static BOOL GetServerVariable(HCONN conn, char* name, LPVOID buffer, LPDWORD size);
  static BOOL WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD flags);
  static BOOL ReadClient(HCONN conn, LPVOID buffer, LPDWORD size);
  static BOOL ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size, LPDWORD data_type);
  BOOL Support(DWORD request, LPVOID buffer, LPDWORD data_type);
  void RunCompletions();

  EXTENSION_CONTROL_BLOCK ecb_{};
  std::string method_;
  std::string path_;
  std::string query_;
  std::string content_type_;
  std::string available_;

  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, std::string> variables_;
  std::map<std::string, std::vector<DWORD>> variable_calls_;
  std::deque<ReadStep> script_;
  std::string written_;
  std::vector<HeaderSend> header_sends_;
  std::vector<std::string> unhealthy_reports_;
  std::vector<std::string> redirects_;
  std::map<DWORD, int> write_calls_;
  int read_calls_ = 0;
  bool connected_ = true;
  DWORD write_error_ = 0;
  bool flush_flag_ = false;
  PFN_HSE_IO_COMPLETION completion_ = nullptr;
  LPVOID completion_context_ = nullptr;
  std::deque<Completion> due_;
  bool holding_ = false;
  bool completing_ = false;
  bool stopping_ = false;
  std::thread completer_;
};
