/*
 * Plays the web server's side of an ISAPI request in memory. The constructor splits the request
 * into strings, points the extension control block at them and starts a completion thread. The
 * block's callbacks then collect head and body under lock_, and each asynchronous write queues its
 * byte count for that thread, which calls the registered completion. Answer waits until that queue
 * has run dry and returns the collected text.
 */
#include "engine/cli/cli_host.h"

#include <strings.h>

#include "engine/core/ecb/server_variable_answer.h"
#include "platform/base/last_error.h"

CliHost::CliHost(const CliHttpRequest& request) : request_(request) {
  const size_t question = request_.path.find('?');
  if (question != std::string::npos) {
    query_ = request_.path.substr(question + 1);
    request_.path.resize(question);
  }
  for (const std::string& header : request_.headers) {
    all_raw_ += header + "\r\n";
    if (strncasecmp(header.c_str(), "Content-Type:", 13) == 0) {
      content_type_ = header.substr(13);
      // " text/plain" loses one character here; a value that is empty or all blanks gives npos,
      // which erases everything.
      content_type_.erase(0, content_type_.find_first_not_of(" \t"));
    }
  }
  ecb_.cbSize = sizeof ecb_;
  ecb_.dwVersion = 7u << 16;
  ecb_.ConnID = this;
  // The block points into the member strings, so they must keep their storage while ecb_ is in
  // use.
  ecb_.lpszMethod = request_.method.data();
  ecb_.lpszQueryString = query_.data();
  ecb_.lpszPathInfo = request_.path.data();
  ecb_.lpszPathTranslated = request_.path.data();
  ecb_.lpszContentType = content_type_.data();
  ecb_.lpbData = reinterpret_cast<uint8_t*>(request_.body.data());
  ecb_.cbAvailable = static_cast<DWORD>(request_.body.size());
  ecb_.cbTotalBytes = ecb_.cbAvailable;
  ecb_.GetServerVariable = &CliHost::GetServerVariable;
  ecb_.WriteClient = &CliHost::WriteClient;
  ecb_.ReadClient = &CliHost::ReadClient;
  ecb_.ServerSupportFunction = &CliHost::ServerSupportFunction;
  // Started last, so the thread never sees a half-filled block.
  completer_ = std::thread([this] { RunCompletions(); });
}

CliHost::~CliHost() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Set under the lock so that the completion thread cannot miss it between testing its
    // condition and going to sleep.
    stopping_ = true;
  }
  changed_.notify_all();
  completer_.join();
}

std::string CliHost::Answer() {
  std::unique_lock<std::mutex> guard(lock_);
  // An empty queue is not enough: a running completion may call WriteClient and queue more, so
  // completing_ must be false too.
  changed_.wait(guard, [this] { return due_.empty() && !completing_; });
  return head_ + body_;
}

bool CliHost::Variable(const std::string& name, std::string& value) const {
  if (name == "ALL_RAW") {
    value = all_raw_;
  } else if (name == "REMOTE_ADDR") {
    value = request_.remote_address;
  } else if (name == "SERVER_PROTOCOL") {
    value = "HTTP/" + request_.http_version;
  } else if (name == "SERVER_NAME") {
    value = "localhost";
  } else if (name == "HTTPS") {
    value = "off";
  } else if (name == "URL") {
    value = "";  // the engine serves the paths from the root
  } else {
    return false;
  }
  return true;
}

BOOL CliHost::GetServerVariable(HCONN conn, char* name, LPVOID buffer, LPDWORD size) {
  std::string value;
  if (!Of(conn).Variable(name, value)) {
    platform::SetLastError(HSE_ERROR_INVALID_INDEX);
    return 0;
  }
  return AnswerServerVariable(value, buffer, size);
}

BOOL CliHost::WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD flags) {
  CliHost& host = Of(conn);
  {
    std::lock_guard<std::mutex> guard(host.lock_);
    host.body_.append(static_cast<const char*>(buffer), *bytes);
    // A synchronous write is finished once appended and gets no completion.
    if (!(flags & HSE_IO_ASYNC)) return 1;
    host.due_.push_back(*bytes);
  }
  host.changed_.notify_all();
  return 1;
}

BOOL CliHost::ReadClient(HCONN, LPVOID, LPDWORD size) {
  // The whole body is in the block.
  *size = 0;
  return 1;
}

BOOL CliHost::ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD, LPDWORD data_type) {
  CliHost& host = Of(conn);
  std::lock_guard<std::mutex> guard(host.lock_);
  switch (request) {
    case HSE_REQ_SEND_RESPONSE_HEADER_EX: {
      const auto* info = static_cast<const HSE_SEND_HEADER_EX_INFO*>(buffer);
      host.head_ = "HTTP/" + host.request_.http_version + " " + std::string(info->pszStatus, info->cchStatus) +
                   "\r\n" + std::string(info->pszHeader, info->cchHeader);
      return 1;
    }
    case HSE_REQ_IO_COMPLETION:
      host.completion_ = reinterpret_cast<PFN_HSE_IO_COMPLETION>(buffer);
      // The context arrives in the data_type argument and is handed back unchanged.
      host.completion_context_ = data_type;
      return 1;
    case HSE_REQ_IS_KEEP_CONN:
    case HSE_REQ_IS_CONNECTED:
      *static_cast<BOOL*>(buffer) = 1;
      return 1;
    case HSE_REQ_REPORT_UNHEALTHY:
    case HSE_REQ_SET_FLUSH_FLAG:
      return 1;
    default:
      platform::SetLastError(HSE_ERROR_INVALID_PARAMETER);
      return 0;
  }
}

void CliHost::RunCompletions() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return stopping_ || !due_.empty(); });
    // Stopping alone does not end the loop; completions still queued run first.
    if (due_.empty()) return;
    const DWORD bytes = due_.front();
    due_.pop_front();
    completing_ = true;
    const PFN_HSE_IO_COMPLETION completion = completion_;
    LPVOID context = completion_context_;
    // The completion may call back into WriteClient, which takes lock_; holding it here would
    // deadlock.
    guard.unlock();
    if (completion) completion(&ecb_, context, bytes, 0);
    guard.lock();
    completing_ = false;
    changed_.notify_all();
  }
}
