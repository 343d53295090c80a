#include <mutex>

#include "engine/core/thread/gthread.h"

namespace {

// The location an expansion, an eval or a page part gives; empty for none.
GStr FieldLocation(bool expand_call, bool eval_call, PagePartView* page_part, int32_t line) {
  if (expand_call) return GStr::Format("line %d of expand-call", line);
  if (eval_call) return GStr::Format("line %d of eval-call", line);
  if (page_part) return GStr::Format("%s:%d", page_part->GetModelName().c_str(), line);
  return GStr();
}

GStr FrameLocation(const LocationFrame& frame) {
  if (!frame.location_from_fields) return frame.location;
  return FieldLocation(frame.expand_call, frame.eval_call, frame.page_part, frame.line);
}

}  // namespace

bool GThread::PushLocation(const GStr& prefix, const char* text, bool stop) {
  std::lock_guard<GCriticalSection> guard(lock_);
  auto frame = std::make_unique<LocationFrame>();
  if (text) {
    frame->location = GStr(text);
  } else if (location_text_.IsEmpty() && (expand_call_ || eval_call_ || page_part_)) {
    frame->location_from_fields = true;
  } else {
    frame->location = CurrentLocation();
  }
  if (!frame->location_from_fields && frame->location.IsEmpty()) return false;
  frame->prefix = prefix;
  frame->line = line_.load(std::memory_order_relaxed);
  frame->page_part = page_part_;
  frame->expand_call = expand_call_;
  frame->eval_call = eval_call_;
  frame->stop = stop;
  if (tracer_->WritesLines()) tracer_->WriteLine("Current location is " + FrameLocation(*frame));
  frame->next = std::move(locations_);
  locations_ = std::move(frame);
  line_.store(-1, std::memory_order_relaxed);
  return true;
}

void GThread::PopLocation() {
  std::lock_guard<GCriticalSection> guard(lock_);
  if (!locations_) return;
  line_.store(locations_->line, std::memory_order_relaxed);
  page_part_ = locations_->page_part;
  expand_call_ = locations_->expand_call;
  eval_call_ = locations_->eval_call;
  locations_ = std::move(locations_->next);
}

GStr GThread::GetLocation(bool with_chain) {
  std::lock_guard<GCriticalSection> guard(lock_);
  GStr location = CurrentLocation();
  if (!with_chain) return location;
  for (const LocationFrame* frame = locations_.get(); frame; frame = frame->next.get()) {
    if (!location.IsEmpty()) {
      location += "\n";
      location += frame->prefix;
    }
    location += FrameLocation(*frame);
    if (frame->stop) break;
  }
  return location;
}

GStr GThread::CurrentLocation() {
  if (!location_text_.IsEmpty()) return location_text_;
  if (expand_call_ || eval_call_ || page_part_) {
    return FieldLocation(expand_call_, eval_call_, page_part_, line_.load(std::memory_order_relaxed));
  }
  GStr file;
  int32_t line = 0;
  if (request_ && request_->GetPageLocation(file, line)) return GStr::Format("%s:%d", file.c_str(), line);
  return GStr();
}

void GThread::SetLocationText(const GStr& text) {
  std::lock_guard<GCriticalSection> guard(lock_);
  location_text_ = text;
}

int32_t GThread::GetLine() { return line_.load(std::memory_order_relaxed); }

void GThread::SetLine(int32_t line) { line_.store(line, std::memory_order_relaxed); }

int32_t GThread::AddLine(int32_t lines) {
  const int32_t before = line_.load(std::memory_order_relaxed);
  if (before >= 0) line_.store(before + lines, std::memory_order_relaxed);
  return before;
}

PagePartView* GThread::GetPagePart() {
  if (IsOwnerThread()) return page_part_;
  std::lock_guard<GCriticalSection> guard(lock_);
  return page_part_;
}

// Only the thread served changes its page part, so it may look at it
// without the lock; a part is set again and again (a part's own text after
// its children), and setting the one it has changes nothing that needs it.
void GThread::SetPagePart(PagePartView* part) {
  if (IsOwnerThread() && page_part_ == part) return;
  std::lock_guard<GCriticalSection> guard(lock_);
  page_part_ = part;
}

void GThread::SetPagePart(PagePartView* part, int32_t line) {
  if (IsOwnerThread() && page_part_ == part) {
    line_.store(line, std::memory_order_relaxed);
    return;
  }
  std::lock_guard<GCriticalSection> guard(lock_);
  page_part_ = part;
  line_.store(line, std::memory_order_relaxed);
}

void GThread::SetExpandCall(bool on) {
  std::lock_guard<GCriticalSection> guard(lock_);
  expand_call_ = on;
}

void GThread::SetEvalCall(bool on) {
  std::lock_guard<GCriticalSection> guard(lock_);
  eval_call_ = on;
}
