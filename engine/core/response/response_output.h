// ResponseOutput: the answer of one request: status and headers, then the
// body, handed to the host through the control block's WriteClient.
//
// The body collects in an output buffer (gzip-compressed when the client
// accepts it and the type is text, JSON or script) and goes out in pieces
// (ChunkFramer): asynchronously while the page runs, once 1400 bytes wait or
// 100 ms passed; synchronously at the final flush. The length is announced
// when the whole body is known before the headers go, else the body is
// chunked (HTTP/1.1) or keep-alive is given up (HTTP/1.0). With entity tags
// on, the body's MD5 becomes the "ETag" header, or a trailer for clients that
// take trailers; without trailers the whole body is held until the end.
//
// Output state: 0 nothing, 1 status set (headers pending), 2 headers sent,
// 3 finishing, 4 finished (also HEAD), 5 aborted. Once the connection is
// closed (`IsConnected` false) writes answer false and send nothing.
//
// Threads: the request's thread writes. An asynchronous write completes on
// a host thread (IOCompletion), which sends the next piece; the binary
// semaphore keeps one write in flight, taken by a flush and given back by
// the completion that finds nothing more to send. The output lock guards the
// buffer, the framing and the counters between the two. While a write is in
// flight the output holds a reference to its owner (the request), so a late
// completion never finds it gone. The completion path makes no per-thread
// engine object and traces nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/refptr.h"
#include "engine/core/ecb/extension_control_block.h"
#include "engine/core/response/chunk_framer.h"
#include "engine/core/response/output_request.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/foundation/codecs/gmd5.h"
#include "engine/foundation/headers/gheader_list.h"
#include "engine/foundation/hooks/response_writer.h"
#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/sync/gsemaphore.h"
#include "engine/foundation/text/gstr.h"

class ResponseOutput final : public ResponseWriter {
 public:
  enum State : uint8_t { kNothing = 0, kStatusSet, kHeadersSent, kFinishing, kFinished, kAborted };

  // Flush once this much is buffered, or this long after the last output.
  static constexpr int kFlushBytes = 1400;
  static constexpr uint64_t kFlushAfterMs = 100;
  static constexpr int kGzipLevel = 1;
  static constexpr int kBufferBlock = 4096;
  // The error of a call to a callback the host left out
  // (ERROR_INVALID_FUNCTION).
  static constexpr uint32_t kNoSuchFunction = 1;
  // How long the end of a request waits for an asynchronous write.
  static constexpr uint32_t kLastWriteWaitMs = 60000;

  // `ecb` may be null (no host: nothing is sent). `headers` are the
  // request's response headers. `owner` (may be null) is held while a write
  // is in flight.
  ResponseOutput(EXTENSION_CONTROL_BLOCK* ecb, GHeaderList& headers, OutputRequest& request, RefBase_TS* owner);
  ~ResponseOutput() override;
  ResponseOutput(const ResponseOutput&) = delete;
  ResponseOutput& operator=(const ResponseOutput&) = delete;

  // Registers IOCompletion with the host (HSE_REQ_IO_COMPLETION); a failure
  // is logged: asynchronous writes would then never complete.
  void RegisterCompletion();

  // ResponseWriter.
  bool HttpOK(const char* status, const char* extra_headers, bool send_now) override;
  bool ClearHeaders() override;
  bool Write(const char* text, int length, bool bypass_capture, bool flush_now, bool keep_leading_space) override;
  refptr<GDataBuffer> SetCapture(GDataBuffer* target) override;

  bool WriteString(const GStr& text, bool bypass_capture);
  // Sends status and headers while they are pending.
  bool SendHeaders();
  // Sends what is buffered; `final` ends the body, `wait` sends
  // synchronously until nothing is left. Whether the connection is open.
  bool Flush(bool final, bool wait);
  // Hands the next piece to the host; whether more remains.
  bool OutputChunk(bool synchronous, bool after_completion);
  // The completion function registered with the host; `context` is the
  // output.
  static void IOCompletion(EXTENSION_CONTROL_BLOCK* ecb, LPVOID context, DWORD bytes, DWORD error);
  // "302 Moved" to `url` with a short page; S038 once a status is set, S004
  // for a URL with CR or LF (it would split the response).
  bool Redirect(const GStr& url);
  // Ends the output: the final flush, or with `client_gone` nothing more.
  void Close(bool client_gone);
  // Waits for an asynchronous write still in flight (the end of the
  // request); false, logged as a crash alert, after the limit. The
  // semaphore is kept: nothing more is sent.
  bool WaitForLastWrite();

  // Set by the request before the output starts.
  void SetKeepAlive(bool on) { keep_alive_ = on; }
  void SetChunkedAllowed(bool on) { chunked_allowed_ = on; }
  void SetClientFlags(bool accepts_trailers, bool trident) {
    accepts_trailers_ = accepts_trailers;
    trident_ = trident;
  }
  // Entity tags for the body (set by the page); `limit_ms` 0: no time limit.
  void SetETagSupport(bool on, int32_t limit_ms);
  // Entity tags on, the time limit kept (a page tree whose ETags option is set).
  void SwitchETagOn() { etag_on_ = true; }
  // Entity tags off (a page whose output may not be tagged), the time limit kept.
  void SwitchETagOff() { etag_on_ = false; }
  bool IsETagOn() const { return etag_on_; }
  int32_t GetETagLimitMs() const { return etag_limit_ms_; }
  void SetLastWriteWaitMs(uint32_t ms) { last_write_wait_ms_ = ms; }

  int32_t GetStatusCode() const { return status_code_; }
  State GetState() const { return state_.load(); }
  bool IsConnected() const { return conn_.load(); }
  void SetConnected(bool on) { conn_.store(on); }
  void Abort() { state_.store(kAborted); }
  uint32_t GetOutputError() const { return output_errcode_.load(); }
  void SetOutputError(uint32_t code) { output_errcode_.store(code); }
  bool IsKeepAlive() const { return keep_alive_; }
  bool IsChunked() const { return chunked_; }
  bool IsGzip() const { return gzip_; }
  // The compression mode: 0 automatic, above 0 wanted, below 0 off; once
  // the status is set, 1 when the body is gzip-compressed and -1 when not.
  int16_t GetCompression() const { return compression_; }
  // Sets the mode while no status is set (later the choice is made and
  // stays); the mode before.
  int16_t SetCompression(int16_t mode);
  uint32_t GetBytesGenerated() const { return bytes_generated_.load(); }
  // Counts bytes a body stands for without passing them (a static file's
  // precompressed copy counts at its full size).
  void AddBytesGenerated(uint64_t count) { bytes_generated_ += static_cast<uint32_t>(count); }
  uint32_t GetBytesSent() const { return bytes_sent_.load(); }

 private:
  // The buffer for the body, made on first need; under the output lock.
  GDataBuffer& Buffer();
  void DecideCompression();
  void MakeETag();
  // Final headers: entity tag, length or chunking, encoding; then sent.
  void SendHeadersOfBody(bool final);
  void ReportOutputError();
  bool ReleaseSemaphore();
  uint64_t Now() const;

  EXTENSION_CONTROL_BLOCK* ecb_;
  GHeaderList& headers_;
  OutputRequest& request_;
  RefBase_TS* owner_;
  const bool head_;

  int32_t status_code_ = 0;
  GStr status_text_;
  std::atomic<State> state_{kNothing};
  std::atomic<bool> conn_{true};
  std::atomic<uint32_t> output_errcode_{0};
  bool keep_alive_ = false;
  bool chunked_allowed_ = false;
  bool chunked_ = false;
  bool gzip_ = false;
  int16_t compression_ = 0;  // 0 undecided, 1 compress, -1 not
  bool accepts_trailers_ = false;
  bool trident_ = false;

  bool etag_on_ = false;
  int32_t etag_limit_ms_ = 0;
  GStr etag_;
  GMD5 body_digest_;

  refptr<GDataBuffer> buffer_;
  refptr<GDataBuffer> capture_;
  GCriticalSection output_lock_;
  GSemaphore output_semaphore_{1, 1};
  uint32_t last_write_wait_ms_ = kLastWriteWaitMs;
  ChunkFramer framer_;
  char send_buffer_[ChunkFramer::kSendBufferSize];
  DWORD asked_ = 0;
  std::atomic<uint32_t> bytes_generated_{0};
  std::atomic<uint32_t> bytes_sent_{0};
  const uint64_t start_ms_;
  uint64_t last_output_ms_;
};
