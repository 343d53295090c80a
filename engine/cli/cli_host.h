// A host of one request at a time for strovane-cli: it fills an extension
// control block from what the command line gives (method, path and query,
// headers, client address, HTTP version, body), answers the engine's
// callbacks and keeps the answer as it would go on the wire: the status
// line, the headers and the body bytes.
//
// Asynchronous writes are kept at once and completed in order on the host's
// own completion thread, as a web server does; Answer() waits for them.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ecb/extension_control_block.h"

struct CliHttpRequest {
  std::string method = "GET";
  std::string path;  // may carry "?" and the query
  std::vector<std::string> headers;  // "Name: value"
  std::string remote_address = "127.0.0.1";
  std::string http_version = "1.1";
  std::string body;
};

class CliHost {
 public:
  explicit CliHost(const CliHttpRequest& request);
  ~CliHost();
  CliHost(const CliHost&) = delete;
  CliHost& operator=(const CliHost&) = delete;

  EXTENSION_CONTROL_BLOCK* ecb() { return &ecb_; }
  // "HTTP/<version> <status>", the headers and the body as sent, once every
  // write has completed.
  std::string Answer();

 private:
  static CliHost& Of(HCONN conn) { return *static_cast<CliHost*>(conn); }
  static BOOL GetServerVariable(HCONN conn, char* name, LPVOID buffer, LPDWORD size);
  static BOOL WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD flags);
  static BOOL ReadClient(HCONN conn, LPVOID buffer, LPDWORD size);
  static BOOL ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size, LPDWORD data_type);
  // The value of a server variable; false for a name this host does not know.
  bool Variable(const std::string& name, std::string& value) const;
  void RunCompletions();

  CliHttpRequest request_;
  std::string query_;
  std::string content_type_;
  std::string all_raw_;
  EXTENSION_CONTROL_BLOCK ecb_{};

  std::mutex lock_;
  std::condition_variable changed_;
  std::string head_;  // status line and headers
  std::string body_;
  PFN_HSE_IO_COMPLETION completion_ = nullptr;
  LPVOID completion_context_ = nullptr;
  std::deque<DWORD> due_;  // byte counts of writes still to complete
  bool completing_ = false;
  bool stopping_ = false;
  std::thread completer_;
};
