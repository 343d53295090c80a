/*
 * Plays the web server for an in-process engine: process_url fills the control block, runs the
 * engine on it, waits for outstanding asynchronous writes and returns what was collected.
 * Meanwhile the engine calls back through the static functions, which find the host by ConnID and
 * store status, headers and body under lock_. Asynchronous writes are counted in pending_writes_,
 * and the completion thread reports them to the engine's registered function. The lock is not held
 * while the engine or its completion function runs, since both may call back into the host.
 */
#include "service/delivery/internal/engine/internal_host.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "engine/core/ecb/server_variable_answer.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/foundation/registry/host_identity.h"
#include "platform/base/last_error.h"

namespace {

// Writable arrays, because the block's text fields are non-const pointers.
char kMethod[] = "POST";
char kNoText[] = "";

// The value of the header `name` ("Set-Cookie") in the header text: the rest
// of its first line, up to CR or LF; false when no line names it. Names are
// compared without regard to case, as HTTP has them.
bool FindHeader(std::string_view headers, std::string_view name, std::string_view& value) {
  while (!headers.empty()) {
    const size_t end = headers.find_first_of("\r\n");
    const std::string_view line = headers.substr(0, end);
    const size_t colon = line.find(':');
    // The colon's place is compared first: it keeps strncasecmp inside the line and rejects longer
    // names. In "Set-Cookie2: a" the colon is at 11, not at 10 as "Set-Cookie" needs.
    if (colon == name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
      value = line.substr(colon + 1);
      // For a value that is empty or all blanks the search gives npos; the min then removes just
      // what is there and leaves an empty value.
      value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
      return true;
    }
    if (end == std::string_view::npos) break;
    // Steps over one character, so CR LF yields an empty line in between, which has no colon and
    // matches nothing.
    headers.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

GInternalHost::GInternalHost(Engine engine, std::string user_agent)
    : engine_(std::move(engine)),
      user_agent_(std::move(user_agent)),
      remote_user_(GetUserIdentity(false, false).str()),
      completions_(std::make_unique<CompletionThread>()) {
  ecb_.cbSize = sizeof ecb_;
  // The callbacks cast this back to the host, so the object must stay at its address; copying is
  // deleted for that reason.
  ecb_.ConnID = this;
  ecb_.lpszMethod = kMethod;
  ecb_.lpszPathTranslated = kNoText;
  ecb_.GetServerVariable = &GInternalHost::get_server_variable;
  ecb_.WriteClient = &GInternalHost::write_client;
  ecb_.ReadClient = &GInternalHost::read_client;
  ecb_.ServerSupportFunction = &GInternalHost::server_support_function;
}

GInternalHost::~GInternalHost() { completions_.reset(); }

void GInternalHost::set_authorization(const char* credentials) {
  std::lock_guard<std::mutex> guard(lock_);
  authorization_ = credentials ? credentials : "";
}

void GInternalHost::set_content_type(const char* type) {
  std::lock_guard<std::mutex> guard(lock_);
  content_type_ = type ? type : "";
}

// Runs one request and returns its collected answer. The credentials and content type must have
// been set before, and `body` must stay alive during the call, as the block points into it instead
// of copying it.
GInternalHost::Answer GInternalHost::process_url(const GStr& path, const std::string& body) {
  TraceScope trace("process_url", [&] { return GStr::Format("url='%s'", path.c_str()); });
  const std::string_view whole = path.view();
  const size_t question = whole.find('?');
  {
    std::lock_guard<std::mutex> guard(lock_);
    answer_ = Answer();
    body_.clear();
    // "/app/in?x=1" gives the path "/app/in" and the query "x=1"; without a "?" the count is npos,
    // so the whole text is the path.
    request_path_ = whole.substr(0, question);
    query_ = question == std::string_view::npos ? std::string() : std::string(whole.substr(question + 1));
    ecb_.dwHttpStatusCode = 0;
    ecb_.lpszLogData[0] = '\0';
    // The block points into the host's own strings, so these pointers are set after the
    // assignments above, and the strings must stay unchanged while the engine uses them.
    ecb_.lpszPathInfo = request_path_.data();
    ecb_.lpszQueryString = query_.data();
    ecb_.lpszContentType = content_type_.data();
    ecb_.cbTotalBytes = ecb_.cbAvailable = static_cast<DWORD>(body.size());
    ecb_.lpbData = reinterpret_cast<uint8_t*>(const_cast<char*>(body.data()));
  }
  // Called without the lock: the callbacks take lock_ on this same thread, and a std::mutex cannot
  // be locked twice. The return value is not used; the answer comes from what the callbacks
  // stored.
  engine_(&ecb_);
  // Nothing of this request may complete into the next one.
  std::unique_lock<std::mutex> guard(lock_);
  writes_settled_.wait(guard, [this] { return pending_writes_ == 0; });
  // The bytes belong to the caller, so the block must not keep pointing at them after the return.
  ecb_.lpbData = nullptr;
  Answer answer = answer_;
  answer.body = GStr(std::string_view(body_));
  return answer;
}

BOOL GInternalHost::write_client(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD flags) {
  GInternalHost& host = Of(conn);
  const DWORD count = bytes ? *bytes : 0;
  // The engine waits for the completion of a write it flagged asynchronous,
  // whatever else the flags hold.
  const bool asynchronous = (flags & HSE_IO_ASYNC) != 0;
  {
    std::lock_guard<std::mutex> guard(host.lock_);
    // The bytes are copied before the callback returns, so even an asynchronous write does not
    // need its buffer afterwards.
    if (count > 0) host.body_.append(static_cast<const char*>(buffer), count);
    // Counted before it is posted, so process_url cannot find zero while this write is still on
    // its way.
    if (asynchronous) ++host.pending_writes_;
  }
  if (asynchronous) {
    // Measured from the write, not from the previous completion: writes at 0, 2 and 4 ms fall due
    // at 10, 12 and 14 ms, not at 10, 20 and 30.
    const auto due = std::chrono::steady_clock::now() + kCompletionDelay;
    host.completions_->Post([&host, count, due] { host.CompleteWrite(count, due); });
  }
  return 1;
}

BOOL GInternalHost::read_client(HCONN, LPVOID, LPDWORD size) {
  // The whole body is in the block.
  if (size) *size = 0;
  return 1;
}

void GInternalHost::CompleteWrite(DWORD bytes, std::chrono::steady_clock::time_point due) {
  std::this_thread::sleep_until(due);
  PFN_HSE_IO_COMPLETION completion = nullptr;
  LPVOID context = nullptr;
  {
    // Function and context are copied as a pair under the lock and called outside it, because the
    // completion may write again and write_client needs the lock.
    std::lock_guard<std::mutex> guard(lock_);
    completion = completion_;
    context = completion_context_;
  }
  // A write of the completion is counted before this one is let go.
  if (completion) completion(&ecb_, context, bytes, 0);
  {
    std::lock_guard<std::mutex> guard(lock_);
    --pending_writes_;
  }
  writes_settled_.notify_all();
}

BOOL GInternalHost::get_server_variable(HCONN conn, char* name, LPVOID buffer, LPDWORD size) {
  std::string value;
  // A null name is answered like an unknown one.
  if (!name || !Of(conn).Variable(name, value)) {
    platform::SetLastError(HSE_ERROR_INVALID_INDEX);
    return 0;
  }
  return AnswerServerVariable(value, buffer, size);
}

bool GInternalHost::Variable(const char* name, std::string& value) {
  const std::string_view asked(name);
  std::lock_guard<std::mutex> guard(lock_);
  if (asked == "URL") {
    // The script name: the application is the root of its internal URLs
    // (the path is the path info), so its own links are the same as
    // through strovane-cli.
    value.clear();
  } else if (asked == "REMOTE_HOST") {
    value = "localhost";
  } else if (asked == "REMOTE_ADDR") {
    value = "127.0.0.1";
  } else if (asked == "HTTP_AUTHORIZATION") {
    value = "Basic " + authorization_;
  } else if (asked == "REMOTE_USER") {
    value = remote_user_;
  } else if (asked == "ALL_RAW") {
    value = "User-Agent: " + user_agent_ + "\nContent-Type: " + content_type_ + "\n";
    if (!authorization_.empty()) value += "Authorization: Basic " + authorization_ + "\n";
    value += cookie_line_;
  } else {
    return false;
  }
  return true;
}

BOOL GInternalHost::server_support_function(HCONN conn, DWORD request, LPVOID buffer, LPDWORD, LPDWORD data_type) {
  return Of(conn).Support(request, buffer, data_type);
}

BOOL GInternalHost::Support(DWORD request, LPVOID buffer, LPDWORD data_type) {
  std::lock_guard<std::mutex> guard(lock_);
  switch (request) {
    case HSE_REQ_SEND_URL_REDIRECT_RESP:
      answer_.status = 302;
      answer_.status_text = "Redirect";
      // Assigned, not appended: the redirect text replaces any body bytes written earlier, while
      // later writes still add to it.
      body_ = std::string("Redirect to location: ") + (buffer ? static_cast<const char*>(buffer) : "");
      return 1;
    case HSE_REQ_SEND_RESPONSE_HEADER:
      if (buffer) TakeStatusLine(static_cast<const char*>(buffer));
      return 1;
    case HSE_REQ_SEND_RESPONSE_HEADER_EX: {
      const auto* info = static_cast<const HSE_SEND_HEADER_EX_INFO*>(buffer);
      if (!info) break;
      // The count bounds the read, as the text may lack a terminating NUL within it; the
      // std::string copy supplies the one that TakeStatusLine relies on.
      if (info->pszStatus) TakeStatusLine(std::string(info->pszStatus, strnlen(info->pszStatus, info->cchStatus)).c_str());
      if (info->pszHeader) TakeHeaders(std::string(info->pszHeader, strnlen(info->pszHeader, info->cchHeader)));
      return 1;
    }
    case HSE_REQ_IO_COMPLETION:
      // This request passes its function in the buffer argument and the context in the data type
      // argument. Both stay registered for later deliveries until replaced.
      completion_ = reinterpret_cast<PFN_HSE_IO_COMPLETION>(buffer);
      completion_context_ = data_type;
      return 1;
    case HSE_REQ_IS_KEEP_CONN:
      if (buffer) *static_cast<BOOL*>(buffer) = 0;
      return 1;
    case HSE_REQ_IS_CONNECTED:
      if (buffer) *static_cast<BOOL*>(buffer) = 1;
      return 1;
    default:
      break;
  }
  // Reached by unknown requests and by an extended header request without its structure.
  platform::SetLastError(HSE_ERROR_INVALID_PARAMETER);
  return 0;
}

void GInternalHost::TakeStatusLine(const char* line) {
  // "404 Not Found" gives 404 and "Not Found". A line without a leading number gives 0, and one
  // without a blank leaves the earlier status text in place.
  answer_.status = std::atoi(line);
  if (const char* blank = std::strchr(line, ' ')) answer_.status_text = GStr(blank + 1);
}

void GInternalHost::TakeHeaders(const std::string& headers) {
  std::string_view value;
  if (FindHeader(headers, "Content-Type", value)) answer_.content_type = GStr(value);
  if (FindHeader(headers, "Set-Cookie", value)) {
    // "sid=a1; path=/" is kept as "Cookie: sid=a1". A header text without Set-Cookie leaves the
    // earlier cookie line as it was.
    cookie_line_ = "Cookie: " + std::string(value.substr(0, value.find(';')));
  }
}
