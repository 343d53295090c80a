/*
 * Implements a small ISAPI application that exercises the server's callbacks and reports what they
 * did, mostly in the response itself. ProcessRequest picks a handler by path, and the handlers
 * send heads, write bodies, read request bodies or ask for server functions through the control
 * block. Settings such as size and piece come from the query string, and generated letters serve
 * as content, so that a client can predict the bytes. State shared between requests is the count
 * of running requests and the result of the last drain, each behind its own mutex. Construction,
 * start and stop are appended to an event file.
 */
#include "tests/engine/httpd/module/echo_application.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/last_error.h"

namespace {

using Ecb = EXTENSION_CONTROL_BLOCK;

// The file is opened for appending and closed again for each line, so lines of earlier instances
// stay and each one is on disk when the call returns. Without the environment variable nothing is
// recorded.
void RecordEvent(const std::string& line) {
  const char* path = std::getenv("STROVANE_TEST_EVENTS");
  if (path == nullptr) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

// The requests running, for /wait-idle.
std::mutex active_lock;
std::condition_variable active_changed;
int active_requests = 0;

// Counts a request for as long as the object lives, also when a handler leaves by an exception.
// The destructor wakes WaitIdle, which waits for the count to fall.
struct ActiveRequest {
  ActiveRequest() {
    std::lock_guard<std::mutex> hold(active_lock);
    ++active_requests;
  }
  ~ActiveRequest() {
    std::lock_guard<std::mutex> hold(active_lock);
    --active_requests;
    active_changed.notify_all();
  }
};

// How the last /drain ended.
std::mutex drain_lock;
// Outlives the request that set it, so that another request can ask for it when the draining
// client has gone.
std::string last_drain = "none";

std::string LastError() { return std::to_string(platform::GetLastError()); }

// Returns the first value of that name as it stands, without decoding, or an empty string. For
// piece in "size=5&piece=2" the first field does not match, its end is 6, the search goes on at 7
// and returns "2".
std::string QueryValue(const Ecb* ecb, const std::string& name) {
  const std::string query = ecb->lpszQueryString;
  const std::string key = name + "=";
  size_t at = 0;
  // The start may equal the length, as after a trailing &, because compare accepts that position;
  // after the last field it is one past the length and the loop ends.
  while (at <= query.size()) {
    const size_t end = std::min(query.find('&', at), query.size());
    if (query.compare(at, key.size(), key) == 0) return query.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return "";
}

// An empty value counts as absent. Any other value must begin with a number, since stoul throws
// otherwise.
size_t QueryNumber(const Ecb* ecb, const std::string& name, size_t fallback) {
  const std::string value = QueryValue(ecb, name);
  return value.empty() ? fallback : std::stoul(value);
}

// The test's content: letters a to z over and over.
std::string Pattern(size_t size) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// Builds one HTTP chunk: the size in hexadecimal, the extension, and the data between line ends.
// 2900 bytes give the size line b54. Empty data would give the chunk that ends the body, so
// callers pass text.
std::string Frame(std::string_view data, std::string_view extension = "") {
  char head[32];
  std::snprintf(head, sizeof head, "%zx", data.size());
  return std::string(head) + std::string(extension) + "\r\n" + std::string(data) + "\r\n";
}

// A server variable, asked first with a buffer too short, as the engine does.
std::string Variable(Ecb* ecb, const char* name, std::string& problems) {
  char probe[1];
  DWORD size = sizeof probe;
  // Success with a single byte means that the value is empty, with room for just the terminating
  // NUL.
  if (ecb->GetServerVariable(ecb->ConnID, const_cast<char*>(name), probe, &size)) return "";
  if (platform::GetLastError() != HSE_ERROR_INSUFFICIENT_BUFFER) return "<error " + LastError() + ">";
  std::string value(size, '\0');
  DWORD again = size;
  // The second call must succeed, report the same size as the first and leave a NUL at the end; a
  // name that breaks this is added to the problems and its value is still returned.
  if (!ecb->GetServerVariable(ecb->ConnID, const_cast<char*>(name), value.data(), &again) || again != size ||
      value.back() != '\0') {
    problems += std::string(name) + " ";
  }
  // The reported size includes the NUL: a value of 5 letters comes with size 6 and is cut to 5.
  value.resize(size - 1);
  return value;
}

// Keeps a value with line breaks, such as ALL_RAW, on one line of the listing.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out.push_back(c);
  }
  return out;
}

bool SendHead(Ecb* ecb, const std::string& status, const std::string& headers) {
  // The lengths leave out the NUL, and the last field asks to keep the connection. The headers
  // must already end with the empty line, as nothing is added here.
  HSE_SEND_HEADER_EX_INFO info{status.c_str(), headers.c_str(), static_cast<DWORD>(status.size()),
                               static_cast<DWORD>(headers.size()), 1};
  return ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr, nullptr) != 0;
}

// With HSE_IO_ASYNC the call can return before the data is sent, so the caller has to keep the
// bytes alive until the completion.
bool Write(Ecb* ecb, std::string_view data, DWORD flags = HSE_IO_SYNC) {
  DWORD bytes = static_cast<DWORD>(data.size());
  return ecb->WriteClient(ecb->ConnID, const_cast<char*>(data.data()), &bytes, flags) != 0;
}

// Each extra header must bring its own line end, because the empty line that closes the head
// follows directly.
void Respond(Ecb* ecb, const std::string& status, const std::string& body, const std::string& more_headers = "") {
  SendHead(ecb, status,
           "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + more_headers +
               "\r\n");
  Write(ecb, body);
}

void ShowVariables(Ecb* ecb) {
  static const char* const kNames[] = {"URL",          "REMOTE_ADDR",    "REMOTE_HOST",     "SERVER_PROTOCOL",
                                       "SERVER_NAME",  "SERVER_PORT",    "HTTPS",           "ALL_RAW",
                                       "CONTENT_TYPE", "CONTENT_LENGTH", "QUERY_STRING",    "REQUEST_METHOD",
                                       "REMOTE_USER",  "HTTP_X_TEST",    "HTTP_USER_AGENT", "HTTP_NO_SUCH_HEADER",
                                       "NO_SUCH_VARIABLE"};
  std::string problems;
  std::string body;
  for (const char* name : kNames) body += std::string(name) + "=" + Escaped(Variable(ecb, name, problems)) + "\n";
  body += "PATH_INFO=" + std::string(ecb->lpszPathInfo) + "\n";
  body += "METHOD=" + std::string(ecb->lpszMethod) + "\n";
  body += "QUERY=" + std::string(ecb->lpszQueryString) + "\n";
  body += "CONTENT_TYPE_FIELD=" + std::string(ecb->lpszContentType) + "\n";
  body += "VERSION=" + std::to_string(ecb->dwVersion >> 16) + "\n";
  body += "SIZE_OK=" + std::to_string(ecb->cbSize == sizeof(Ecb)) + "\n";
  // The loop over the names fills this text, so it has to be added after the loop.
  body += "SHORT_BUFFER_PROBLEMS=" + problems + "\n";
  Respond(ecb, "200 OK", body);
}

// As the engine answers: chunked for HTTP/1.1, a length for HTTP/1.0, the
// head alone for HEAD.
void ShowPage(Ecb* ecb) {
  std::string ignored;
  const bool http11 = Variable(ecb, "SERVER_PROTOCOL", ignored) == "HTTP/1.1";
  const bool head_only = std::string_view(ecb->lpszMethod) == "HEAD";
  const std::string body = Pattern(QueryNumber(ecb, "size", 1000));
  const std::string type = "Content-Type: text/html\r\nX-Page: yes\r\n";
  if (!http11) {
    SendHead(ecb, "200 OK", type + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    if (!head_only) Write(ecb, body);
    return;
  }
  SendHead(ecb, "200 OK", type + "Transfer-Encoding: chunked\r\n\r\n");
  if (head_only) return;
  // A size of 6000 goes out as chunks of 2900, 2900 and 200 bytes.
  for (size_t at = 0; at < body.size(); at += 2900) Write(ecb, Frame(std::string_view(body).substr(at, 2900)));
  Write(ecb, "0\r\n\r\n");
}

// Framed chunks written in pieces of 1 to 17 bytes, so that every part of
// the framing is split somewhere.
void ShowChunked(Ecb* ecb) {
  const std::string body = Pattern(QueryNumber(ecb, "size", 10000));
  const size_t piece = QueryNumber(ecb, "piece", 1000);
  std::string framed;
  for (size_t at = 0, n = 0; at < body.size(); at += piece, ++n) {
    // Every second chunk carries an extension, starting with ;n=1 on the second, so the reader has
    // to cope with both forms.
    framed += Frame(std::string_view(body).substr(at, piece), n % 2 ? ";n=" + std::to_string(n) : "");
  }
  // The closing chunk is followed by a trailer field, which the head announces with Trailer.
  framed += "0\r\nETag: \"abc\"\r\n\r\n";
  SendHead(ecb, "200 OK", "Content-Type: text/plain\r\nTransfer-Encoding: chunked\r\nTrailer: ETag\r\n\r\n");
  // The position moves by the length just written before the step changes; after 17 the step
  // starts again at 1.
  for (size_t at = 0, step = 1; at < framed.size(); at += step, step = step % 17 + 1) {
    if (!Write(ecb, std::string_view(framed).substr(at, step))) return;
  }
}

// A chain of asynchronous writes, as the engine's output continues from its
// completion routine.
struct Chain {
  Ecb* ecb = nullptr;
  std::vector<std::string> pieces;
  size_t next = 0;
  // Size of the piece under way, against which the completion checks its byte count.
  DWORD asked = 0;
  // A completion that arrives on this thread is reported as a problem.
  std::thread::id page_thread;
  std::string problem;
  // Guards problem and done. The other fields need no lock because one write is under way at a
  // time, and its completion starts the next.
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
};

// Keeps the first problem; an empty text stands for a good end. The notification happens under the
// lock because the chain lives on the stack of ShowAsync, which cannot go on and destroy it until
// the lock is free.
void EndChain(Chain& chain, const std::string& problem) {
  std::lock_guard<std::mutex> hold(chain.lock);
  if (chain.problem.empty()) chain.problem = problem;
  chain.done = true;
  chain.ended.notify_all();
}

void WriteNextPiece(Chain& chain) {
  const std::string& piece = chain.pieces[chain.next++];
  // The position and size are set before the write, since the completion may run on another thread
  // before Write returns. After a successful write the chain is not touched here, as it may
  // already have moved on or ended.
  chain.asked = static_cast<DWORD>(piece.size());
  if (!Write(chain.ecb, piece, HSE_IO_ASYNC)) EndChain(chain, "asynchronous write failed " + LastError());
}

void ChainCompleted(Ecb*, LPVOID context, DWORD bytes, DWORD error) {
  Chain& chain = *static_cast<Chain*>(context);
  if (std::this_thread::get_id() == chain.page_thread) return EndChain(chain, "completed on the page's thread");
  if (error != 0 || bytes != chain.asked) {
    return EndChain(chain, "completed with " + std::to_string(bytes) + " bytes, error " + std::to_string(error));
  }
  // The position was advanced when the piece was started, so equality means that the last piece
  // has just completed.
  if (chain.next == chain.pieces.size()) return EndChain(chain, "");
  WriteNextPiece(chain);
}

void ShowAsync(Ecb* ecb) {
  const std::string body = Pattern(QueryNumber(ecb, "size", 100000));
  const size_t piece = QueryNumber(ecb, "piece", 2900);
  Chain chain;
  chain.ecb = ecb;
  chain.page_thread = std::this_thread::get_id();
  // All chunks are built beforehand and owned by the chain, so their bytes stay in place while a
  // write is pending.
  for (size_t at = 0; at < body.size(); at += piece) chain.pieces.push_back(Frame(std::string_view(body).substr(at, piece)));
  // The completion routine must be known before the first asynchronous write. The chain goes in as
  // the context through the data type argument.
  ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_IO_COMPLETION, reinterpret_cast<LPVOID>(&ChainCompleted), nullptr,
                             reinterpret_cast<LPDWORD>(&chain));
  SendHead(ecb, "200 OK", "Content-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
  WriteNextPiece(chain);
  {
    std::unique_lock<std::mutex> hold(chain.lock);
    // The predicate covers a chain that finished before the wait began.
    if (!chain.ended.wait_for(hold, std::chrono::seconds(30), [&] { return chain.done; })) {
      chain.problem = "the chain stopped";
    }
  }
  // The result goes out as one more chunk after the content, so the client reads it at the end of
  // the body.
  Write(ecb, Frame("\nchain " + (chain.problem.empty() ? std::string("ok") : chain.problem) + "\n"));
  Write(ecb, "0\r\n\r\n");
}

// The body as it comes; false with the error number when a read fails.
bool ReadBody(Ecb* ecb, std::string& body, DWORD& error) {
  // The first part of the body comes with the control block; ReadClient delivers just the rest. On
  // failure the body keeps what came before it.
  body.assign(reinterpret_cast<const char*>(ecb->lpbData), ecb->cbAvailable);
  std::string buffer(65536, '\0');
  for (;;) {
    // The call replaces the size with the number of bytes read, so it is set anew each round; 0
    // marks the end of the body.
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!ecb->ReadClient(ecb->ConnID, buffer.data(), &size)) {
      error = platform::GetLastError();
      return false;
    }
    if (size == 0) return true;
    body.append(buffer, 0, size);
  }
}

void EchoBody(Ecb* ecb) {
  std::string body;
  DWORD error = 0;
  if (!ReadBody(ecb, body, error)) {
    return Respond(ecb, "500 Read Failed", "read failed " + std::to_string(error) + " after " + std::to_string(body.size()));
  }
  std::string ignored;
  // The headers let the client compare the announced length, the part that came with the block and
  // the CONTENT_LENGTH variable with the echoed body.
  Respond(ecb, "200 OK", body,
          "X-Total: " + std::to_string(ecb->cbTotalBytes) + "\r\nX-Available: " + std::to_string(ecb->cbAvailable) +
              "\r\nX-Content-Length: " + Variable(ecb, "CONTENT_LENGTH", ignored) + "\r\n");
}

void Drain(Ecb* ecb) {
  // The head and a first chunk go out before the reading starts, so the response is under way
  // while the request body may still be arriving.
  SendHead(ecb, "200 OK", "Content-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
  Write(ecb, Frame("reading\n"));
  std::string body;
  DWORD error = 0;
  ReadBody(ecb, body, error);
  {
    // Recorded before the final chunks, so a client that has seen "done" finds this result under
    // /last-drain.
    std::lock_guard<std::mutex> hold(drain_lock);
    last_drain = "read=" + std::to_string(body.size()) + " error=" + std::to_string(error);
  }
  Write(ecb, Frame("done\n"));
  Write(ecb, "0\r\n\r\n");
}

// As the engine sends a file: ?size=N bytes announced with Content-Length and
// written in pieces of ?piece=M; with ?read=K, the request body is read to
// its end after the first K bytes.
void ShowSized(Ecb* ecb) {
  const std::string body = Pattern(QueryNumber(ecb, "size", 100000));
  // A step of 0 would never reach the end, so it is raised to 1.
  const size_t piece = std::max<size_t>(QueryNumber(ecb, "piece", 2048), 1);
  // The default lies beyond the last position, which means that the request body is not read.
  const size_t read_after = QueryNumber(ecb, "read", body.size() + 1);
  SendHead(ecb, "200 OK", "Content-Type: image/png\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
  bool read = false;
  for (size_t at = 0; at < body.size(); at += piece) {
    // The position is checked between pieces: with pieces of 2048 and read=5000 the reading
    // happens after 6144 bytes.
    if (!read && at >= read_after) {
      read = true;
      std::string request_body;
      DWORD error = 0;
      ReadBody(ecb, request_body, error);
    }
    if (!Write(ecb, std::string_view(body).substr(at, piece))) return;
  }
}

void Stall(Ecb* ecb) {
  std::string body;
  DWORD error = 0;
  // A failed read is answered with 200 as well; the text tells the two outcomes apart.
  if (ReadBody(ecb, body, error)) return Respond(ecb, "200 OK", "read " + std::to_string(body.size()) + " bytes");
  Respond(ecb, "200 OK", "read failed " + std::to_string(error) + " after " + std::to_string(body.size()) + " bytes");
}

void WaitIdle(Ecb* ecb) {
  std::unique_lock<std::mutex> hold(active_lock);
  // The waiting request is counted itself, so 1 means that no other is running.
  const bool idle = active_changed.wait_for(hold, std::chrono::seconds(10), [] { return active_requests == 1; });
  const std::string answer = idle ? "idle" : "busy " + std::to_string(active_requests);
  // Released before the answer is written, because other requests need this lock to begin and to
  // end.
  hold.unlock();
  Respond(ecb, "200 OK", answer);
}

BOOL Support(Ecb* ecb, DWORD request, LPVOID buffer, LPDWORD data_type = nullptr) {
  return ecb->ServerSupportFunction(ecb->ConnID, request, buffer, nullptr, data_type);
}

// "name=" the call's result and what it answered or left as the last error.
std::string Outcome(const char* name, BOOL result, const std::string& answer) {
  return std::string(name) + "=" + std::to_string(result) + "," + answer + "\n";
}

void ShowSupport(Ecb* ecb) {
  std::string body;
  // Starts at -1 so that a call that leaves the answer alone can be told from one that sets 0 or
  // 1.
  BOOL answer = -1;
  BOOL result = Support(ecb, HSE_REQ_IS_KEEP_CONN, &answer);
  body += Outcome("keep-conn", result, std::to_string(answer));
  answer = -1;
  result = Support(ecb, HSE_REQ_IS_CONNECTED, &answer);
  body += Outcome("connected", result, std::to_string(answer));
  char unwell[] = "echo is unwell";
  char worse[] = "echo is worse \xE5";  // 1252
  std::string reported;
  // The first text is reported twice and then a different one; the three results stand side by
  // side as digits.
  for (char* text : {unwell, unwell, worse}) reported += std::to_string(Support(ecb, HSE_REQ_REPORT_UNHEALTHY, text));
  body += "unhealthy=" + reported + "\n";
  BOOL flush = 1;
  body += "flush-flag=" + std::to_string(Support(ecb, HSE_REQ_SET_FLUSH_FLAG, &flush)) + "\n";
  result = Support(ecb, 9999, nullptr);
  body += Outcome("unknown", result, LastError());
  char status[] = "203 Partly Mine";
  char headers[] = "X-Kind: support\r\nContent-Type: text/plain\r\n\r\n";
  body += "head=" + std::to_string(Support(ecb, HSE_REQ_SEND_RESPONSE_HEADER, status, reinterpret_cast<LPDWORD>(headers))) + "\n";
  // The result is stored in a statement of its own so that LastError is read after the call. The
  // first head has been sent by now, so this tries a second one.
  result = SendHead(ecb, "200 OK", "\r\n");
  body += Outcome("second-head", result, LastError());
  Write(ecb, body);
}

void Redirect(Ecb* ecb) {
  char target[] = "http://example.invalid/target";
  Support(ecb, HSE_REQ_SEND_URL_REDIRECT_RESP, target);
}

void BadHead(Ecb* ecb) {
  // The space inside the header name makes the head invalid.
  const bool refused = !SendHead(ecb, "200 OK", "Bad Name: x\r\n\r\n");
  // Taken at once, because the calls made by Respond may change the last error.
  const std::string error = LastError();
  Respond(ecb, "200 OK", "refused=" + std::to_string(refused) + " error=" + error);
}

void BrokenFraming(Ecb* ecb) {
  SendHead(ecb, "200 OK", "Content-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
  // One proper chunk comes first, so the framing breaks in the middle of a body that began well:
  // the next line starts with ZZ, which is no hexadecimal size.
  Write(ecb, Frame(Pattern(100)));
  Write(ecb, "ZZ\r\nnot framed");
  Write(ecb, "0\r\n\r\n");
}

}  // namespace

EchoApplication::EchoApplication(bool hosted, const char* name) : name_(name) {
  // Recorded before the exception below, so an instance that cannot be made still leaves its
  // event.
  RecordEvent(std::string(hosted ? "made hosted " : "made ") + name_);
  if (name_ == "unmakeable") throw std::runtime_error("instance unmakeable cannot be made");
}

EchoApplication::~EchoApplication() { RecordEvent("stopped " + name_); }

bool EchoApplication::Init() {
  RecordEvent("started " + name_);
  // The start is recorded even for the instance that then refuses it.
  return name_ != "broken";
}

std::string EchoApplication::GetStartFailure() const { return "instance " + name_ + " refuses to start"; }

DWORD EchoApplication::ProcessRequest(EXTENSION_CONTROL_BLOCK* ecb) {
  // Declared first, so the request stays counted until its handler has finished.
  ActiveRequest active;
  // Paths are matched whole, except that /vars also takes anything below it. /silent writes
  // nothing and just sets the status field, and an unknown path gets a 404; the return value is
  // success in all these cases.
  const std::string path = ecb->lpszPathInfo;
  if (path == "/vars" || path.rfind("/vars/", 0) == 0) ShowVariables(ecb);
  else if (path == "/page") ShowPage(ecb);
  else if (path == "/sized") ShowSized(ecb);
  else if (path == "/chunked") ShowChunked(ecb);
  else if (path == "/async") ShowAsync(ecb);
  else if (path == "/echo") EchoBody(ecb);
  else if (path == "/drain") Drain(ecb);
  else if (path == "/last-drain") Respond(ecb, "200 OK", [] { std::lock_guard<std::mutex> hold(drain_lock); return last_drain; }());
  else if (path == "/stall") Stall(ecb);
  else if (path == "/wait-idle") WaitIdle(ecb);
  else if (path == "/support") ShowSupport(ecb);
  else if (path == "/redirect") Redirect(ecb);
  else if (path == "/bad-head") BadHead(ecb);
  else if (path == "/broken-framing") BrokenFraming(ecb);
  else if (path == "/silent") ecb->dwHttpStatusCode = static_cast<DWORD>(QueryNumber(ecb, "status", 0));
  else Respond(ecb, "404 Not Found", "no page " + path);
  return HSE_STATUS_SUCCESS;
}
