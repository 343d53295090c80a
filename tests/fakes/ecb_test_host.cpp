/*
 * Plays the server side of an extension control block for the engine, with answers set by a test.
 * The engine calls the block's static callbacks, which find the host through ConnID and then read
 * the test's settings or record the call, under one mutex. Synchronous writes finish within the
 * call, while asynchronous ones queue a completion that a thread owned by the host delivers later.
 * One condition variable serves that thread and the waiters in AwaitCompletions, so changes to the
 * queue or its flags that could let either go on are announced with notify_all.
 */
#include "tests/fakes/ecb_test_host.h"

#include <algorithm>
#include <cstring>

#include "engine/core/ecb/server_variable_answer.h"
#include "platform/base/last_error.h"

EcbTestHost::EcbTestHost(std::string method, std::string path, std::string query)
    : method_(std::move(method)), path_(std::move(path)), query_(std::move(query)) {
  ecb_.cbSize = sizeof ecb_;
  // The major version sits in the high word, so this is 6.0, or 0x00060000.
  ecb_.dwVersion = 6u << 16;
  ecb_.ConnID = this;
  // The block holds bare pointers into the host's own strings, so a string that changes later must
  // have its pointer set again, as SetContentType and SetBody do.
  ecb_.lpszMethod = method_.data();
  ecb_.lpszQueryString = query_.data();
  ecb_.lpszPathInfo = path_.data();
  ecb_.lpszPathTranslated = path_.data();
  ecb_.lpszContentType = content_type_.data();
  ecb_.lpbData = reinterpret_cast<uint8_t*>(available_.data());
  ecb_.GetServerVariable = &EcbTestHost::GetServerVariable;
  ecb_.WriteClient = &EcbTestHost::WriteClient;
  ecb_.ReadClient = &EcbTestHost::ReadClient;
  ecb_.ServerSupportFunction = &EcbTestHost::ServerSupportFunction;
  // Started last, because the thread uses the block and the other members at once.
  completer_ = std::thread([this] { RunCompletions(); });
}

EcbTestHost::~EcbTestHost() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    // Ends a hold as well, since RunCompletions would otherwise return with held completions still
    // queued.
    holding_ = false;
  }
  changed_.notify_all();
  completer_.join();
}

void EcbTestHost::SetVariable(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> guard(lock_);
  variables_[name] = value;
}

void EcbTestHost::RemoveVariable(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  variables_.erase(name);
}

void EcbTestHost::SetContentType(const std::string& type) {
  content_type_ = type;
  ecb_.lpszContentType = content_type_.data();
}

void EcbTestHost::SetBody(const std::string& available, std::vector<ReadStep> script, int64_t total) {
  available_ = available;
  ecb_.lpbData = reinterpret_cast<uint8_t*>(available_.data());
  ecb_.cbAvailable = static_cast<DWORD>(available_.size());
  // For "first" followed by the steps "second" and a failure, the total is 5 + 6 + 0 = 11. A
  // `total` of 0 or more replaces it, so a test can announce a length that differs from what is
  // delivered.
  int64_t length = static_cast<int64_t>(available_.size());
  for (const ReadStep& step : script) length += static_cast<int64_t>(step.bytes.size());
  ecb_.cbTotalBytes = static_cast<DWORD>(total >= 0 ? total : length);
  std::lock_guard<std::mutex> guard(lock_);
  script_.assign(script.begin(), script.end());
}

void EcbTestHost::SetConnected(bool connected) {
  std::lock_guard<std::mutex> guard(lock_);
  connected_ = connected;
}

// An error of 0 lets writes succeed again. Completions already queued keep the result they were
// given when written.
void EcbTestHost::FailWrites(DWORD error) {
  std::lock_guard<std::mutex> guard(lock_);
  write_error_ = error;
}

// Needs no notification, as it only gives the thread a reason to wait. A completion already taken
// from the queue still runs.
void EcbTestHost::HoldCompletions() {
  std::lock_guard<std::mutex> guard(lock_);
  holding_ = true;
}

void EcbTestHost::ReleaseCompletions() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    holding_ = false;
  }
  changed_.notify_all();
}

std::string EcbTestHost::Written() {
  std::lock_guard<std::mutex> guard(lock_);
  return written_;
}

void EcbTestHost::ForgetAnswer() {
  // Must come before the lock is taken, because AwaitCompletions locks the same non-recursive
  // mutex. While completions are held and due, this blocks until another thread releases them.
  // Read counts, variable calls, redirects and reports are kept.
  AwaitCompletions();
  std::lock_guard<std::mutex> guard(lock_);
  written_.clear();
  header_sends_.clear();
  write_calls_.clear();
}

EcbTestHost::Answer EcbTestHost::SentAnswer() {
  std::lock_guard<std::mutex> guard(lock_);
  Answer answer;
  if (!header_sends_.empty()) {
    answer.status = header_sends_.back().status;
    answer.headers = header_sends_.back().headers;
  }
  answer.body = written_;
  return answer;
}

std::vector<EcbTestHost::HeaderSend> EcbTestHost::HeaderSends() {
  std::lock_guard<std::mutex> guard(lock_);
  return header_sends_;
}

std::vector<std::string> EcbTestHost::UnhealthyReports() {
  std::lock_guard<std::mutex> guard(lock_);
  return unhealthy_reports_;
}

std::vector<std::string> EcbTestHost::Redirects() {
  std::lock_guard<std::mutex> guard(lock_);
  return redirects_;
}

std::vector<DWORD> EcbTestHost::VariableCalls(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = variable_calls_.find(name);
  return found == variable_calls_.end() ? std::vector<DWORD>() : found->second;
}

int EcbTestHost::WriteCalls(DWORD flags) {
  std::lock_guard<std::mutex> guard(lock_);
  return write_calls_[flags];
}

int EcbTestHost::ReadCalls() {
  std::lock_guard<std::mutex> guard(lock_);
  return read_calls_;
}

bool EcbTestHost::FlushFlagSet() {
  std::lock_guard<std::mutex> guard(lock_);
  return flush_flag_;
}

bool EcbTestHost::CompletionRegistered() {
  std::lock_guard<std::mutex> guard(lock_);
  return completion_ != nullptr;
}

void EcbTestHost::AwaitCompletions() {
  std::unique_lock<std::mutex> guard(lock_);
  // The queue is already empty while the last callback runs, hence the second condition. Calling
  // this from within a completion callback would therefore wait forever.
  changed_.wait(guard, [this] { return due_.empty() && !completing_; });
}

BOOL EcbTestHost::GetServerVariable(HCONN conn, char* name, LPVOID buffer, LPDWORD size) {
  EcbTestHost& host = Of(conn);
  std::lock_guard<std::mutex> guard(host.lock_);
  // Records the size as the caller passed it, before the answer gets the pointer, and also for
  // names that are not set.
  host.variable_calls_[name].push_back(*size);
  const auto found = host.variables_.find(name);
  if (found == host.variables_.end()) {
    platform::SetLastError(HSE_ERROR_INVALID_INDEX);
    return 0;
  }
  return AnswerServerVariable(found->second, buffer, size);
}

BOOL EcbTestHost::WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD flags) {
  EcbTestHost& host = Of(conn);
  {
    std::lock_guard<std::mutex> guard(host.lock_);
    ++host.write_calls_[flags];
    if (flags & HSE_IO_ASYNC) {
      if (host.write_error_ == 0) host.written_.append(static_cast<const char*>(buffer), *bytes);
      // An asynchronous failure still returns 1 from this call; the error arrives in the
      // completion with 0 bytes.
      host.due_.push_back(Completion{host.write_error_ == 0 ? *bytes : 0, host.write_error_});
    } else if (host.write_error_ != 0) {
      platform::SetLastError(host.write_error_);
      return 0;
    } else {
      host.written_.append(static_cast<const char*>(buffer), *bytes);
      return 1;
    }
  }
  host.changed_.notify_all();
  return 1;
}

BOOL EcbTestHost::ReadClient(HCONN conn, LPVOID buffer, LPDWORD size) {
  EcbTestHost& host = Of(conn);
  std::lock_guard<std::mutex> guard(host.lock_);
  ++host.read_calls_;
  // A finished script reads as the end of the body: success with 0 bytes.
  if (host.script_.empty()) {
    *size = 0;
    return 1;
  }
  ReadStep& step = host.script_.front();
  if (step.error != 0) {
    platform::SetLastError(step.error);
    // A failure is used up by one call, so the next read goes on with the step after it.
    host.script_.pop_front();
    *size = 0;
    return 0;
  }
  // One call never joins two steps. With "second" and a buffer of 4, the first call gives "seco"
  // and the next gives "nd", which removes the step.
  const size_t count = std::min<size_t>(*size, step.bytes.size());
  std::memcpy(buffer, step.bytes.data(), count);
  step.bytes.erase(0, count);
  if (step.bytes.empty()) host.script_.pop_front();
  *size = static_cast<DWORD>(count);
  return 1;
}

BOOL EcbTestHost::ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD, LPDWORD data_type) {
  return Of(conn).Support(request, buffer, data_type);
}

BOOL EcbTestHost::Support(DWORD request, LPVOID buffer, LPDWORD data_type) {
  std::lock_guard<std::mutex> guard(lock_);
  switch (request) {
    case HSE_REQ_SEND_URL_REDIRECT_RESP:
      redirects_.emplace_back(static_cast<const char*>(buffer));
      return 1;
    case HSE_REQ_SEND_RESPONSE_HEADER:
      // For this request the data type argument carries the header text rather than a number.
      header_sends_.push_back(HeaderSend{buffer ? static_cast<const char*>(buffer) : "",
                                         data_type ? reinterpret_cast<const char*>(data_type) : "", false});
      return 1;
    case HSE_REQ_SEND_RESPONSE_HEADER_EX: {
      const auto* info = static_cast<const HSE_SEND_HEADER_EX_INFO*>(buffer);
      // Status and headers are taken by their stated lengths, not up to a terminating zero.
      header_sends_.push_back(HeaderSend{std::string(info->pszStatus ? info->pszStatus : "", info->cchStatus),
                                         std::string(info->pszHeader ? info->pszHeader : "", info->cchHeader),
                                         info->fKeepConn != 0});
      return 1;
    }
    case HSE_REQ_IO_COMPLETION:
      // Here the buffer argument is itself the function pointer, and the data type argument is the
      // context handed back to it. A later registration replaces this one, also for completions
      // still queued.
      completion_ = reinterpret_cast<PFN_HSE_IO_COMPLETION>(buffer);
      completion_context_ = data_type;
      return 1;
    case HSE_REQ_IS_KEEP_CONN:
      *static_cast<BOOL*>(buffer) = 1;
      return 1;
    case HSE_REQ_IS_CONNECTED:
      *static_cast<BOOL*>(buffer) = connected_ ? 1 : 0;
      return 1;
    case HSE_REQ_REPORT_UNHEALTHY:
      unhealthy_reports_.emplace_back(static_cast<const char*>(buffer));
      return 1;
    case HSE_REQ_SET_FLUSH_FLAG:
      // The flag is the pointer value itself, which is never dereferenced.
      flush_flag_ = buffer != nullptr;
      return 1;
    default:
      platform::SetLastError(HSE_ERROR_INVALID_PARAMETER);
      return 0;
  }
}

void EcbTestHost::RunCompletions() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    // Stopping alone does not end the loop: queued completions are delivered first, and the thread
    // returns once none are left.
    changed_.wait(guard, [this] { return stopping_ || (!holding_ && !due_.empty()); });
    if (due_.empty() || holding_) {
      if (stopping_) return;
      continue;
    }
    const Completion next = due_.front();
    due_.pop_front();
    // Set under the same lock that removes the entry, so a waiter cannot see an empty queue before
    // the callback has run.
    completing_ = true;
    const PFN_HSE_IO_COMPLETION completion = completion_;
    LPVOID context = completion_context_;
    // The callback runs unlocked because it may call back into the host, for example to start the
    // next write, which takes this mutex. Without a registered callback the completion is just
    // dropped and counts as done.
    guard.unlock();
    if (completion) completion(&ecb_, context, next.bytes, next.error);
    guard.lock();
    completing_ = false;
    changed_.notify_all();
  }
}
