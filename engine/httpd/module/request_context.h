// One request of httpd as an extension control block.
//
// The worker thread that runs the handler owns httpd's request: only it
// touches httpd's structures. It fills the block (method, query, the path
// below the <Location> prefix as path info, content type, the body's total
// and up to 48 KB of it read ahead), runs the extension, and finishes the
// response. The block's callbacks come back here:
// - ReadClient reads the rest of the body (dechunked by httpd); no data within
//   the server's Timeout is 10060, after which reading may go on.
// - WriteClient: when the extension framed its body in chunks ("Transfer-
//   Encoding: chunked" in its head, which is dropped: httpd frames the body
//   itself), the framing is decoded and the payload written; every write is
//   flushed. Trailer fields go to httpd's trailers at the end. A body whose
//   length the head announces is the exception: its synchronous writes are
//   gathered and sent with a flush every kHeldBytes and when the announced
//   length is reached. The extension announces a length only with the whole
//   body at hand (a file, a page at its end) and writes it in a row of small
//   pieces, each of which would otherwise cost a send and wake the client; a
//   read of the request body, an asynchronous write and the end of the
//   request send what is gathered first.
// - An asynchronous write is written at once and its completion runs later
//   on the child's completion thread. The extension may write again from its
//   completion: such writes (from any thread but the owner) are kept in
//   order and sent by the owner at its next write or when the request ends,
//   and their completions follow at once.
// - Connection state (1018), the completion routine (1005), unhealthy
//   reports (1032) and the flush flag (1043) are answered on any thread;
//   everything else that needs httpd answers FALSE with 87 off the owner.
// The request ends once every completion has returned (waiting at most
// 60 s; after that the last completion frees the context).
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ecb/extension_control_block.h"
#include "engine/httpd/mapping/chunk_decoder.h"
#include "engine/httpd/module/httpd_api.h"
#include "engine/httpd/module/served_child.h"

// Owner only: ends a response that broke off, so that the client sees it cut
// off rather than complete.
void CutResponse(request_rec* r);

class RequestContext {
 public:
  // The body read ahead before the extension runs.
  static constexpr size_t kReadAheadBytes = 48 * 1024;
  // How long the end of a request waits for the completions still running.
  static constexpr int kCompletionWaitSeconds = 60;
  // The host version in the block: major 7, which understands the flush flag.
  static constexpr DWORD kHostVersion = 7u << 16;
  // The most of a body of announced length gathered before it is sent.
  static constexpr size_t kHeldBytes = 64 * 1024;

  RequestContext(request_rec* r, ServedChild& child);
  RequestContext(const RequestContext&) = delete;
  RequestContext& operator=(const RequestContext&) = delete;

  // Fills the block and reads ahead: OK, or the HTTP status that ends the
  // request at once (a body httpd refuses).
  int Prepare();
  EXTENSION_CONTROL_BLOCK* block() { return &ecb_; }
  // Sends what is left and ends the response: the handler's result. With
  // `abandoned` set, a completion still runs and the context frees itself
  // after it: the caller must not delete it.
  int Finish(bool& abandoned);

  static RequestContext* From(HCONN conn) { return static_cast<RequestContext*>(conn); }
  BOOL GetServerVariable(const char* name, LPVOID buffer, LPDWORD size);
  BOOL ReadClient(LPVOID buffer, LPDWORD size);
  BOOL WriteClient(LPVOID buffer, LPDWORD bytes, DWORD flags);
  BOOL ServerSupport(DWORD request, LPVOID buffer, LPDWORD size, LPDWORD data_type);

 private:
  bool OnOwnerThread() const;
  BOOL Fail(DWORD error);

  // Input (request_input.cpp).
  void ReadAhead();
  // One read of at most `want` body bytes into `into`; APR's status.
  apr_status_t ReadBody(char* into, size_t want, apr_read_type_e mode, size_t& got);

  // Variables (request_variables.cpp).
  std::optional<std::string> Variable(std::string_view name) const;
  // Built on first use: the extension asks again when its buffer was short.
  const std::string& AllRawHeaders() const;

  // Head and connection (request_support.cpp).
  BOOL SendHead(std::string_view status, std::string_view header_text, bool keep_connection);
  BOOL Redirect(const char* url);
  bool KeepsConnection() const;
  bool IsConnected() const;

  // Output (request_output.cpp).
  // Takes a write in under lock_: decoded into the outbox; false when the
  // extension's framing is malformed.
  bool Absorb(std::string_view data);
  // Under lock_: whether the payload in the outbox waits for more of a body
  // of announced length.
  bool HoldsBody() const;
  // Under lock_: room in the outbox for `adding` more bytes of a body of
  // announced length and for what it is to gather (at most kHeldBytes), in
  // one allocation.
  void ReserveHeld(size_t adding);
  // Owner only: sends `bytes` with a flush; 0 or the error number.
  DWORD SendToClient(const std::string& bytes);
  // Owner only: sends what the outbox holds; 0 or the error number.
  DWORD SendHeld();
  void PostCompletion(DWORD bytes);
  void RunCompletion(DWORD bytes);

  EXTENSION_CONTROL_BLOCK ecb_{};
  request_rec* r_;
  ServedChild& child_;
  pthread_t owner_;
  int socket_fd_ = -1;

  std::string method_, query_, script_name_, path_info_, path_translated_, content_type_;
  mutable std::optional<std::string> all_raw_;  // owner thread only
  std::vector<uint8_t> read_ahead_;
  apr_bucket_brigade* input_ = nullptr;
  apr_bucket_brigade* output_ = nullptr;
  bool body_ended_ = false;
  DWORD input_error_ = 0;  // a failed read that ends reading for good

  std::mutex lock_;  // guards the members below
  std::condition_variable completions_done_;
  bool headers_sent_ = false;
  bool decode_ = false;
  bool body_written_ = false;
  bool framing_broken_ = false;
  ChunkDecoder decoder_;
  std::string outbox_;  // payload waiting for the owner to send it
  std::optional<uint64_t> announced_length_;  // the head's Content-Length, unless framed in chunks
  uint64_t payload_bytes_ = 0;                // the body's bytes taken in so far
  PFN_HSE_IO_COMPLETION completion_ = nullptr;
  LPVOID completion_context_ = nullptr;
  int pending_completions_ = 0;
  bool finished_ = false;
  bool abandoned_ = false;
  std::atomic<bool> client_gone_{false};
};
