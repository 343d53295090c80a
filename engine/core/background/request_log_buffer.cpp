#include "engine/core/background/request_log_buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/foundation/errors/glog.h"

RequestLogBuffer::~RequestLogBuffer() {
  std::lock_guard<GCriticalSection> guard(lock_);
  CloseLocked();
}

void RequestLogBuffer::BeginRequest() {
  std::lock_guard<GCriticalSection> guard(lock_);
  ++running_;
}

void RequestLogBuffer::EndRequest(int64_t line_position) {
  std::lock_guard<GCriticalSection> guard(lock_);
  --running_;
  const auto found = open_lines_.find(line_position);
  if (found != open_lines_.end()) open_lines_.erase(found);
  if (running_ <= 0) open_lines_.clear();
}

int32_t RequestLogBuffer::GetRunningRequests() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return running_;
}

bool RequestLogBuffer::HasUnwrittenText() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return flushed_ < used_;
}

bool RequestLogBuffer::OpenLocked() {
  if (base_ >= 0) return true;
  if (!stream_) stream_ = GLog::AppendRequest();
  if (!stream_) return false;
  fseeko(stream_, 0, SEEK_END);
  base_ = ftello(stream_);
  return base_ >= 0;
}

int64_t RequestLogBuffer::WriteRequestLog(const char* text, size_t length, int64_t position) {
  std::lock_guard<GCriticalSection> guard(lock_);
  if (!OpenLocked()) return -1;
  while (buffer_.size() < used_ + length) buffer_.resize(buffer_.size() + kGrowStep);
  if (position < 0) {
    std::memcpy(buffer_.data() + used_, text, length);
    flushed_ = std::min(flushed_, used_);
    const int64_t line = base_ + static_cast<int64_t>(used_);
    used_ += length;
    if (running_ > 0) open_lines_.insert(line);
    return line;
  }
  const int64_t offset = position - base_;
  if (offset < 0 || static_cast<uint64_t>(offset) + length > buffer_.size()) {
    GLog::AppendError(GStr::Format(
        "BackgroundThread::WriteRequestLog requested to update %ld bytes at offset %ld,\n\tbut we currently only have "
        "offsets %ld..%ld buffered (current buffer size is %ld)\n\t(last flushed up to offset %ld)",
        static_cast<long>(length), static_cast<long>(position), static_cast<long>(base_),
        static_cast<long>(base_ + static_cast<int64_t>(used_)), static_cast<long>(buffer_.size()),
        static_cast<long>(base_ + static_cast<int64_t>(flushed_))));
    if (stream_) {
      std::lock_guard<std::mutex> file(file_lock_);
      fseeko(stream_, position, SEEK_SET);
      fwrite(text, 1, length, stream_);
      fflush(stream_);
    }
    return position;
  }
  const size_t at = static_cast<size_t>(offset);
  std::memcpy(buffer_.data() + at, text, length);
  used_ = std::max(used_, at + length);
  flushed_ = std::min(flushed_, at);
  return position;
}

RequestLogBuffer::Unwritten RequestLogBuffer::TakeUnwrittenLocked() {
  Unwritten piece;
  if (!stream_ || flushed_ >= used_) return piece;
  GTraceModule trace(ThreadTracer(), "BackgroundThread::FlushLogfiles");
  trace.Printf("Writing %d bytes at offset %d + %d", static_cast<int>(used_ - flushed_), static_cast<int>(base_),
               static_cast<int>(flushed_));
  piece.stream = stream_;
  piece.position = base_ + static_cast<int64_t>(flushed_);
  piece.text.assign(buffer_.data() + flushed_, used_ - flushed_);
  flushed_ = used_;
  return piece;
}

void RequestLogBuffer::WriteOut(const Unwritten& piece) {
  if (!piece.stream) return;
  std::lock_guard<std::mutex> file(file_lock_);
  fseeko(piece.stream, piece.position, SEEK_SET);
  fwrite(piece.text.data(), 1, piece.text.size(), piece.stream);
  fflush(piece.stream);
}

void RequestLogBuffer::DropKeptTextLocked() {
  if (base_ < 0) return;
  int64_t keep_from = base_ + static_cast<int64_t>(flushed_);
  if (!open_lines_.empty()) keep_from = std::min(keep_from, *open_lines_.begin());
  const int64_t drop = keep_from - base_;
  if (drop <= 0) return;
  const size_t dropped = static_cast<size_t>(drop);
  std::memmove(buffer_.data(), buffer_.data() + dropped, used_ - dropped);
  base_ += drop;
  used_ -= dropped;
  flushed_ -= dropped;
}

void RequestLogBuffer::FlushLogfiles() {
  Unwritten piece;
  {
    std::lock_guard<GCriticalSection> guard(lock_);
    piece = TakeUnwrittenLocked();
    DropKeptTextLocked();
  }
  WriteOut(piece);
}

void RequestLogBuffer::CloseLocked() {
  if (!stream_) return;
  GTraceModule trace(ThreadTracer(), "BackgroundThread::CloseLogfiles");
  WriteOut(TakeUnwrittenLocked());
  used_ = 0;
  flushed_ = 0;
  open_lines_.clear();
  GLog::ReleaseRequestLog();
  stream_ = nullptr;
  base_ = -1;
}

void RequestLogBuffer::CloseLogfiles() {
  std::lock_guard<GCriticalSection> guard(lock_);
  CloseLocked();
}

bool RequestLogBuffer::FlushOrClose(bool may_close) {
  {
    std::lock_guard<GCriticalSection> guard(lock_);
    if (running_ <= 0 && may_close) {
      CloseLocked();
      return true;
    }
  }
  FlushLogfiles();
  return false;
}
