// The service's in-process host of the Strovane engine: it plays the web
// server's part for the files of sections with internal URLs (in the module
// of internal URLs, started_engine.h). Each delivery
// fills one extension control block (engine/core/ecb) and runs it through
// the engine on the calling thread, the service's main thread; what the
// engine sends back through the block's callbacks is collected and answered.
//
// The block of a delivery: method "POST", the path before the first "?" as
// path info, the text after it as query string, the file's bytes whole in
// the block (available = total = the size; ReadClient answers no more bytes),
// the file's content type, and the host as ConnID, so the callbacks find it.
//
// Server variables (names exact, with case):
//   "URL"                 "" (the script name: the application is the
//                         root of its internal URLs)
//   "REMOTE_HOST"         "localhost"
//   "REMOTE_ADDR"         "127.0.0.1"
//   "HTTP_AUTHORIZATION"  "Basic " and the section's Base64 credentials
//                         ("Basic " alone without a user)
//   "REMOTE_USER"         the service's account, "host\user"
//   "ALL_RAW"             "User-Agent: <user agent>\nContent-Type: <type>\n",
//                         "Authorization: Basic <credentials>\n" when the
//                         section has a user (the engine logs in from the
//                         request's headers), then the cookie line
// Any other name answers FALSE (last error 1413). An answer longer than the
// caller's buffer answers FALSE with 122 and the size needed in *size.
//
// Server-support requests: the redirect (302 "Redirect", body "Redirect to
// location: <url>"), the response header and its extended form (status from
// the status line's leading number, status text after its first blank; with
// the extended form the "Content-Type" and the first "Set-Cookie" of the
// header text), the completion function, keep-alive (answered FALSE) and
// "is connected" (TRUE). Any other request answers FALSE (last error 87).
//
// The cookie line is "Cookie: " and the first pair (up to ";", CR or LF) of
// the last "Set-Cookie" the engine sent; it is kept from one delivery to the
// next, so that the session an application opens in one delivery carries
// the next.
//
// Asynchronous writes are collected at once and complete 10 ms later, in
// order, on the host's one completion thread, which calls the function the
// engine registered; a delivery returns only when its writes have completed.
// Synchronous writes are complete on return.
//
// One delivery at a time (the main thread); the callbacks may come from the
// completion thread as well, so the host's state is guarded by its lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/ecb/extension_control_block.h"
#include "engine/foundation/text/gstr.h"
#include "engine/httpd/mapping/completion_thread.h"

class GInternalHost {
 public:
  // Runs one request through the engine (GGlobal::ProcessRequest).
  using Engine = std::function<DWORD(EXTENSION_CONTROL_BLOCK*)>;
  static constexpr std::chrono::milliseconds kCompletionDelay{10};

  struct Answer {
    int status = 0;  // 0 when the engine sent no header
    GStr status_text;
    GStr content_type;
    GStr body;
  };

  // `user_agent` is the service's, "Kestro/<version>".
  GInternalHost(Engine engine, std::string user_agent);
  ~GInternalHost();
  GInternalHost(const GInternalHost&) = delete;
  GInternalHost& operator=(const GInternalHost&) = delete;

  // The Base64 "user:password" of the section, or null (no user).
  void set_authorization(const char* credentials);
  // The file's content type, or null (none).
  void set_content_type(const char* type);
  // Delivers `body` to `path` (the URL's path and the file information
  // query); status, status text, content type and body of the answer.
  Answer process_url(const GStr& path, const std::string& body);

  // The callbacks of the block.
  static BOOL get_server_variable(HCONN conn, char* name, LPVOID buffer, LPDWORD size);
  static BOOL write_client(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD flags);
  static BOOL read_client(HCONN conn, LPVOID buffer, LPDWORD size);
  static BOOL server_support_function(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size, LPDWORD data_type);

 private:
  static GInternalHost& Of(HCONN conn) { return *static_cast<GInternalHost*>(conn); }
  // The answer of a server variable; false for a name the host does not know.
  bool Variable(const char* name, std::string& value);
  BOOL Support(DWORD request, LPVOID buffer, LPDWORD data_type);
  void TakeStatusLine(const char* line);
  void TakeHeaders(const std::string& headers);
  // Tells the engine of one write, on the completion thread, once `due`.
  void CompleteWrite(DWORD bytes, std::chrono::steady_clock::time_point due);

  const Engine engine_;
  const std::string user_agent_;
  const std::string remote_user_;
  EXTENSION_CONTROL_BLOCK ecb_{};

  std::mutex lock_;
  // Of the section and file being delivered.
  std::string request_path_;
  std::string query_;
  std::string authorization_;
  std::string content_type_;
  // Kept across deliveries.
  std::string cookie_line_;
  // The answer being collected; the body apart, byte for byte.
  Answer answer_;
  std::string body_;
  PFN_HSE_IO_COMPLETION completion_ = nullptr;
  LPVOID completion_context_ = nullptr;
  // Asynchronous writes not completed yet.
  int pending_writes_ = 0;
  std::condition_variable writes_settled_;

  // Last: its thread calls into the members above until it ends.
  std::unique_ptr<CompletionThread> completions_;
};
