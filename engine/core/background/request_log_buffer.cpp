/*
 * Buffers request-log text in memory and appends it to the file in batches, so that a request can
 * still fill in its own line after writing it. buffer_[0] stands for file position base_; bytes
 * from written_ up to used_ have yet to be taken for writing. Flushing copies them to outgoing_
 * under lock_ and writes them under file_lock_ alone, so requests don't wait for the disk. Where
 * both locks are needed, file_lock_ is taken first.
 */
#include "engine/core/background/request_log_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/system/system_texts.h"
#include "platform/base/last_error.h"
#include "platform/files/file_bytes.h"

RequestLogBuffer::~RequestLogBuffer() {
  std::lock_guard<std::mutex> file_guard(file_lock_);
  std::lock_guard<GCriticalSection> guard(lock_);
  CloseLocked();
}

void RequestLogBuffer::BeginRequest() {
  std::lock_guard<GCriticalSection> guard(lock_);
  ++running_;
}

// `line_position` is what WriteRequestLog returned; a value that isn't open, such as -1, only
// lowers the count.
void RequestLogBuffer::EndRequest(int64_t line_position) {
  std::lock_guard<GCriticalSection> guard(lock_);
  --running_;
  const auto found = open_lines_.find(line_position);
  if (found != open_lines_.end()) open_lines_.erase(found);
  // With no request running nobody is left to update a line, so leftovers must not hold text back.
  if (running_ <= 0) open_lines_.clear();
}

int32_t RequestLogBuffer::GetRunningRequests() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return running_;
}

// Also true for text held back behind an open line, not just for text ready to go.
bool RequestLogBuffer::HasUnwrittenText() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return written_ < used_;
}

bool RequestLogBuffer::OpenLocked() {
  if (base_ >= 0) return true;
  if (!stream_) stream_ = GLog::AppendRequest();
  if (!stream_) return false;
  // New text is appended, so the file's present end is the position of the first buffered byte.
  fseeko(stream_, 0, SEEK_END);
  // On failure base_ stays negative and the text is refused; the next call tries again with the
  // stream already held.
  base_ = ftello(stream_);
  return base_ >= 0;
}

// A negative position appends and returns the line's place: with base_ 1000 and used_ 50 that is
// 1050. Passing 1050 back overwrites from offset 50, provided those bytes are still buffered.
int64_t RequestLogBuffer::WriteRequestLog(const char* text, size_t length, int64_t position) {
  std::lock_guard<GCriticalSection> guard(lock_);
  if (!OpenLocked()) return -1;
  while (buffer_.size() < used_ + length) buffer_.resize(buffer_.size() + kGrowStep);
  if (position < 0) {
    std::memcpy(buffer_.data() + used_, text, length);
    const int64_t line = base_ + static_cast<int64_t>(used_);
    used_ += length;
    if (running_ > 0) open_lines_.insert(line);
    return line;
  }
  const int64_t offset = position - base_;
  // The first test also catches negative offsets, which makes the unsigned cast in the second one
  // sound.
  if (offset < static_cast<int64_t>(written_) || static_cast<uint64_t>(offset) + length > buffer_.size()) {
    // Appended to the file already (or never there): the file only grows.
    GLog::AppendError(GStr::Format(
        "BackgroundThread::WriteRequestLog requested to update %ld bytes at offset %ld,\n\tbut we currently only have "
        "offsets %ld..%ld buffered (current buffer size is %ld)\n\t(last flushed up to offset %ld)",
        static_cast<long>(length), static_cast<long>(position), static_cast<long>(base_ + static_cast<int64_t>(written_)),
        static_cast<long>(base_ + static_cast<int64_t>(used_)), static_cast<long>(buffer_.size()),
        static_cast<long>(base_ + static_cast<int64_t>(written_))));
    return position;
  }
  const size_t at = static_cast<size_t>(offset);
  std::memcpy(buffer_.data() + at, text, length);
  // An update within the text leaves the end alone; one that reaches past it moves the end.
  used_ = std::max(used_, at + length);
  return position;
}

// Text is writable up to the oldest open line: with base_ 1000, used_ 900 and a line open at 1300,
// the first 300 bytes may go. If more than kHoldLimit bytes would stay behind, everything goes,
// and a later update of that line is rejected. An open line already behind base_ counts as offset
// 0 and holds back all the text.
size_t RequestLogBuffer::WritableEndLocked() const {
  if (open_lines_.empty()) return used_;
  const size_t oldest = static_cast<size_t>(std::max<int64_t>(*open_lines_.begin() - base_, 0));
  const size_t end = std::min(used_, oldest);
  return used_ - end > kHoldLimit ? used_ : end;
}

bool RequestLogBuffer::Append(const char* bytes, size_t length) {
  // A failed write may have left part of a line: the next begins afresh.
  line_cut_ = !platform::WriteAll(fileno(outgoing_stream_), std::string_view(bytes, length));
  // Kept as the last error because WriteOutgoing reads it from there for its message.
  if (line_cut_) platform::SetLastErrorFromErrno(errno);
  return !line_cut_;
}

// Needs both locks. The stream and offsets are copied too, since WriteOutgoing may run without
// lock_.
void RequestLogBuffer::TakeUnwrittenLocked(size_t end) {
  if (!stream_ || written_ >= end) return;
  outgoing_stream_ = stream_;
  outgoing_base_ = base_;
  outgoing_offset_ = written_;
  outgoing_.append(buffer_.data() + written_, end - written_);
  written_ = end;
}

void RequestLogBuffer::WriteOutgoing() {
  if (outgoing_.empty()) return;
  GTraceModule trace(ThreadTracer(), "BackgroundThread::FlushLogfiles");
  trace.Printf("Writing %d bytes at offset %d + %d", static_cast<int>(outgoing_.size()), static_cast<int>(outgoing_base_),
               static_cast<int>(outgoing_offset_));
  // After a cut line a newline goes first, so the new text doesn't join the fragment; if even that
  // fails, the text isn't tried.
  const bool whole = (!line_cut_ || Append("\n", 1)) && Append(outgoing_.data(), outgoing_.size());
  const uint32_t error = platform::GetLastError();
  if (!whole) lost_bytes_ += outgoing_.size();  // at most: a part of the last may be in
  // Cleared after a failure as well: lost text is counted, not retried, so an unwritable file
  // can't make the memory grow.
  outgoing_.clear();
  // Only a change of state is logged: ten failed flushes in a row give one message, and the next
  // success gives the other.
  if (whole == !failing_) return;
  failing_ = !whole;
  const GStr file = GLog::RequestLogFileName();
  if (failing_) {
    GLog::AppendError(GStr::Format("Unable to write the request log '%s': %s; its lines are lost until it can be",
                                   file.c_str(), GetErrorText(error).c_str()));
  } else {
    GLog::AppendError(GStr::Format("The request log '%s' is written again; up to %llu bytes of it were lost",
                                   file.c_str(), static_cast<unsigned long long>(lost_bytes_)));
    lost_bytes_ = 0;
  }
}

// Moving base_ along with the bytes keeps positions valid: after 300 bytes go from base_ 1000,
// position 1300 moves from offset 300 to 0.
void RequestLogBuffer::DropWrittenTextLocked() {
  if (base_ < 0 || written_ == 0) return;
  std::memmove(buffer_.data(), buffer_.data() + written_, used_ - written_);
  base_ += static_cast<int64_t>(written_);
  used_ -= written_;
  written_ = 0;
}

void RequestLogBuffer::FlushHoldingFileLock() {
  {
    std::lock_guard<GCriticalSection> guard(lock_);
    TakeUnwrittenLocked(WritableEndLocked());
    DropWrittenTextLocked();
  }
  WriteOutgoing();
}

void RequestLogBuffer::FlushLogfiles() {
  std::lock_guard<std::mutex> file_guard(file_lock_);
  FlushHoldingFileLock();
}

// Needs both locks. Open lines are written as they stand, since used_ is taken rather than the
// writable end.
void RequestLogBuffer::CloseLocked() {
  if (!stream_) return;
  GTraceModule trace(ThreadTracer(), "BackgroundThread::CloseLogfiles");
  TakeUnwrittenLocked(used_);
  WriteOutgoing();
  used_ = 0;
  written_ = 0;
  open_lines_.clear();
  // Comes after the write, which still uses this stream's descriptor.
  GLog::ReleaseRequestLog();
  stream_ = nullptr;
  // Makes the next WriteRequestLog open the log and measure its end anew.
  base_ = -1;
}

void RequestLogBuffer::CloseLogfiles() {
  std::lock_guard<std::mutex> file_guard(file_lock_);
  std::lock_guard<GCriticalSection> guard(lock_);
  CloseLocked();
}

bool RequestLogBuffer::FlushOrClose(bool may_close) {
  std::lock_guard<std::mutex> file_guard(file_lock_);
  {
    std::lock_guard<GCriticalSection> guard(lock_);
    // Checked and closed under one hold of lock_, so no request can begin in between. The result
    // is true even if no log was open.
    if (running_ <= 0 && may_close) {
      CloseLocked();
      return true;
    }
  }
  FlushHoldingFileLock();
  return false;
}
