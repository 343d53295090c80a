// RequestLogBuffer: the request-log text of running requests, in memory.
//
// A request appends its line (position -1) and learns the line's file
// position; while it runs it rewrites fields of that line by position, and
// the background thread writes the new text to the request-log file
// (GLog::AppendRequest) at most every few seconds. A rewrite of text that
// is no longer buffered is reported in the error log and written to the
// file directly.
//
// Buffer byte 0 lies at the file's `base` offset; [0, flushed) is in the
// file, [flushed, used) is not yet. After each flush the bytes before the
// oldest line a running request may still rewrite are dropped, so a server
// that is never idle does not keep all its log text in memory. The file is
// closed when no request runs, so a new file name (a new month) takes
// effect then.
//
// Thread-safe: requests only copy into the buffer under its lock; file
// output happens on the background thread (or a restart, once no request
// runs). A flush takes the unwritten text under the lock and writes it after
// letting go, so that no request waits for the disk; only that thread
// closes the file, so the stream it took stays open meanwhile.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/sync/gcriticalsection.h"
#include "engine/foundation/text/gstr.h"

class RequestLogBuffer {
 public:
  // The buffer grows in steps of this many bytes; it is kept when the file
  // closes.
  static constexpr size_t kGrowStep = 4096;

  RequestLogBuffer() = default;
  RequestLogBuffer(const RequestLogBuffer&) = delete;
  RequestLogBuffer& operator=(const RequestLogBuffer&) = delete;
  ~RequestLogBuffer();

  // A request starts, or ends; `line_position` is what its append returned
  // (-1 for none): the line need not be kept any more.
  void BeginRequest();
  void EndRequest(int64_t line_position);
  int32_t GetRunningRequests();
  // Text is waiting to be written.
  bool HasUnwrittenText();

  // Appends `text` (position -1) or rewrites the text at file `position`;
  // the text's file position, or -1 when there is no request log.
  int64_t WriteRequestLog(const char* text, size_t length, int64_t position);
  int64_t WriteRequestLog(const GStr& text, int64_t position) {
    return WriteRequestLog(text.c_str(), text.GetLength(), position);
  }

  // Writes what is not written yet; then drops what no request can rewrite.
  void FlushLogfiles();
  // Writes the rest and closes the file.
  void CloseLogfiles();
  // Closes the file when no request runs and `may_close`, else flushes;
  // true when it closed.
  bool FlushOrClose(bool may_close);

 private:
  // Text taken from the buffer as written, to be written at `position`.
  struct Unwritten {
    FILE* stream = nullptr;
    int64_t position = 0;
    std::string text;
  };

  bool OpenLocked();
  Unwritten TakeUnwrittenLocked();
  void WriteOut(const Unwritten& piece);
  void DropKeptTextLocked();
  void CloseLocked();

  GCriticalSection lock_;
  std::mutex file_lock_;  // one seek-and-write at a time; taken after lock_, never before
  FILE* stream_ = nullptr;
  int64_t base_ = -1;
  std::vector<char> buffer_;  // its size is the capacity
  size_t used_ = 0;
  size_t flushed_ = 0;
  int32_t running_ = 0;
  std::multiset<int64_t> open_lines_;  // lines of running requests
};
