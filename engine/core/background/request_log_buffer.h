// RequestLogBuffer: the request-log text of running requests, in memory.
//
// A request appends its line (position -1) and learns the line's position;
// while it runs it rewrites fields of that line by position, and the
// background thread appends the finished text to the request-log file
// (GLog::AppendRequest, opened for appending) at most every few seconds.
// The file is only ever appended to, so that a file an operator empties
// (": > request.log") goes on at its new end, and a reader never sees a
// line change: the lines of running requests, and the lines after the
// oldest of them, stay in memory until it ends (or until more than
// kHoldLimit bytes wait behind it; its later rewrites then miss). A rewrite
// of text that is no longer buffered is reported in the error log and left
// out.
//
// Positions count the bytes of the file when it was opened and every byte
// appended since. Buffer byte 0 lies at position `base`; [0, written) has
// gone to the file, [written, used) not yet. A write the file does not take
// (a full disk) is reported once, its text counted as lost, and the next
// line after a cut one begins on a line of its own. The file is closed when
// no request runs, so a new file name (a new month) takes effect then.
//
// Thread-safe: requests only copy into the buffer under its lock; file
// output happens on the background thread (or a restart, once no request
// runs). A flush copies the text out under the buffer's lock and writes it
// after releasing it, so a request never waits for the disk; the file lock
// keeps flushes in order and is always taken before the buffer's lock.
#pragma once

#include <cstdint>
#include <cstdio>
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
  // Finished text held behind a running request's line beyond this is
  // written all the same.
  static constexpr size_t kHoldLimit = 1024 * 1024;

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

  // Appends `text` (position -1) or rewrites the text at `position`; the
  // text's position, or -1 when there is no request log.
  int64_t WriteRequestLog(const char* text, size_t length, int64_t position);
  int64_t WriteRequestLog(const GStr& text, int64_t position) {
    return WriteRequestLog(text.c_str(), text.GetLength(), position);
  }

  // Writes what no running request may still rewrite; drops what is written.
  void FlushLogfiles();
  // Writes the rest and closes the file.
  void CloseLogfiles();
  // Closes the file when no request runs and `may_close`, else flushes;
  // true when it closed.
  bool FlushOrClose(bool may_close);

 private:
  bool OpenLocked();
  // The end of what may be written now: up to the oldest running request's
  // line, unless too much waits behind it.
  size_t WritableEndLocked() const;
  // Moves the text up to `end` out of the buffer into `outgoing_`; it can no
  // longer be rewritten. Needs both locks.
  void TakeUnwrittenLocked(size_t end);
  // Appends `outgoing_` to the file. Needs the file lock only.
  void WriteOutgoing();
  // Appends to the file; false when it did not take everything.
  bool Append(const char* bytes, size_t length);
  void DropWrittenTextLocked();
  // Writes the rest and closes the file. Needs both locks.
  void CloseLocked();
  // Takes what may be written and writes it outside the buffer's lock.
  void FlushHoldingFileLock();

  // The file lock: the stream's writes and their state below.
  std::mutex file_lock_;
  FILE* outgoing_stream_ = nullptr;
  std::string outgoing_;
  int64_t outgoing_base_ = 0;  // where it lies: base and offset, for the trace
  size_t outgoing_offset_ = 0;
  bool line_cut_ = false;  // a failed write may have ended the file inside a line
  bool failing_ = false;   // writes fail: reported once, until one succeeds
  uint64_t lost_bytes_ = 0;

  GCriticalSection lock_;
  FILE* stream_ = nullptr;
  int64_t base_ = -1;
  std::vector<char> buffer_;  // its size is the capacity
  size_t used_ = 0;
  size_t written_ = 0;
  int32_t running_ = 0;
  std::multiset<int64_t> open_lines_;  // lines of running requests
};
