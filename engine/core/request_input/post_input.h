// PostInput: the body of one request as the engine takes it in, either
// whole (ReadPostData) within size and speed limits, or field by field
// (asynchronous mode, HandleAsyncPostData) holding about 1 MB at a time.
//
// The host's control block gives the total length (all bits set: unknown,
// as for a chunked body) and the bytes it has already read; the rest comes
// through its ReadClient. Whole reading keeps the body in one allocation
// with a NUL after it; the limits bound it:
// - "max_post_urlencoded_data" (W036) for URL-encoded bodies;
// - "max_post_data" (W005) for any body the host did not deliver whole;
// - "min_post_speed" (W035, PostSpeedCheck) while pieces arrive.
// Fewer bytes than announced raise W006 as the client's fault (a failed read
// ends the body): "408 Request Timeout" when the host's read timed out, else
// "400 Bad Request". A body
// of unknown length is read to its end, the limits applied to the bytes as
// they come.
//
// Every read from the client that may wait runs in a ClientWaitScope: the
// request's place among those that run at once is lent out meanwhile.
//
// Belongs to the request's thread. Without control block nothing is read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/refptr.h"
#include "engine/core/ecb/extension_control_block.h"
#include "engine/core/request_input/async_form_reader.h"
#include "engine/core/request_input/client_wait.h"
#include "engine/core/request_input/post_limits.h"
#include "engine/core/request_input/post_speed.h"
#include "engine/foundation/buffers/gdatabuffer.h"

class PostInput : private AsyncBodySource {
 public:
  static constexpr uint32_t kUnknownLength = 0xFFFFFFFF;
  static constexpr DWORD kReadPiece = 32768;
  static constexpr DWORD kAsyncPiece = AsyncFormReader::kWindow;
  // A read of the asynchronous mode returns after this much reading, so
  // that the page can work on what arrived.
  static constexpr uint64_t kAsyncReadRoundMs = 100;

  // `client_wait`, when given, is lent out while a read waits for the client.
  PostInput(EXTENSION_CONTROL_BLOCK* ecb, ParamLookup params, ClientWait* client_wait = nullptr);
  ~PostInput() override;
  PostInput(const PostInput&) = delete;
  PostInput& operator=(const PostInput&) = delete;

  // Reads the whole body (once); raises W036, W005, W006, W035.
  void ReadPostData(bool urlencoded);
  // The body with a NUL after it, read on first use; null for an empty body.
  // W032 in asynchronous mode.
  const char* GetPostData(bool urlencoded);
  // The body's length, read on first use (not as URL-encoded); in
  // asynchronous mode the announced total, without reading.
  uint32_t GetPostDataLength();
  // Adds a piece of `bytes` to the speed check; the speed in bytes per second.
  double CheckPostSpeed(uint32_t bytes);

  // Switches a "POST" (any case) to asynchronous mode; other methods do
  // nothing. W033 for a content type that cannot be read by fields.
  void HandleAsyncPostData(const char* method);
  bool IsAsync() const { return async_buffer_ != nullptr; }
  // Reads more of the body into the asynchronous buffer: true when bytes
  // came, nothing was left, or the read timed out (10060); false when the
  // read failed or the body ended short.
  bool ReadAsyncPostData();
  // AsyncFormReader::NextPart and NextValue; false (kFailed) outside
  // asynchronous mode.
  bool AsyncReadNextPart(ZenItem& description);
  AsyncFormReader::ValueRead AsyncReadNextValue(ZenItem& value, int maximum, int wanted, int timeout_ms);

  uint32_t GetBytesRead() const { return read_; }

 private:
  bool ReadMore() override { return ReadAsyncPostData(); }
  bool BytesLeft() const override { return to_read_ != 0; }

  void CheckLimits(bool urlencoded, uint32_t bytes, bool delivered_whole);
  // ReadClient into `buffer`; the bytes that came, 0 at the end or when the
  // read failed (then `failed`, and `timed_out_` when it timed out).
  DWORD ReadClient(char* buffer, DWORD wanted, bool& failed);
  void ReadKnownLength(bool urlencoded);
  void ReadUnknownLength(bool urlencoded);
  // The reads of one round of ReadAsyncPostData.
  bool ReadAsyncRound();

  EXTENSION_CONTROL_BLOCK* ecb_;
  ParamLookup params_;
  ClientWait* client_wait_;
  bool read_started_ = false;
  bool timed_out_ = false;  // the last read failed for time
  std::vector<char> body_;  // the body and a NUL; empty for an empty body
  uint32_t total_ = 0;
  uint32_t read_ = 0;
  uint32_t to_read_ = 0;  // kUnknownLength while an unknown total lasts
  PostSpeedCheck speed_;
  refptr<GDataBuffer> async_buffer_;
  std::vector<char> work_;
  std::unique_ptr<AsyncFormReader> reader_;
};
