#include <mutex>

#include "engine/core/thread/gthread.h"

bool GThread::PushLocation(const char* prefix, const char* text, bool stop) {
  std::lock_guard<GCriticalSection> guard(lock_);
  const GStr location = text ? GStr(text) : CurrentLocation();
  if (location.IsEmpty()) return false;
  tracer_->WriteLine("Current location is " + location);
  auto frame = std::make_unique<LocationFrame>();
  frame->prefix = prefix;
  frame->location = location;
  frame->line = line_;
  frame->page_part = page_part_;
  frame->expand_call = expand_call_;
  frame->eval_call = eval_call_;
  frame->stop = stop;
  frame->next = std::move(locations_);
  locations_ = std::move(frame);
  line_ = -1;
  return true;
}

void GThread::PopLocation() {
  std::lock_guard<GCriticalSection> guard(lock_);
  if (!locations_) return;
  line_ = locations_->line;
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
    location += frame->location;
    if (frame->stop) break;
  }
  return location;
}

GStr GThread::CurrentLocation() {
  if (!location_text_.IsEmpty()) return location_text_;
  if (expand_call_) return GStr::Format("line %d of expand-call", line_);
  if (eval_call_) return GStr::Format("line %d of eval-call", line_);
  if (page_part_) return GStr::Format("%s:%d", page_part_->GetModelName().c_str(), line_);
  GStr file;
  int32_t line = 0;
  if (request_ && request_->GetPageLocation(file, line)) return GStr::Format("%s:%d", file.c_str(), line);
  return GStr();
}

void GThread::SetLocationText(const GStr& text) {
  std::lock_guard<GCriticalSection> guard(lock_);
  location_text_ = text;
}

int32_t GThread::GetLine() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return line_;
}

void GThread::SetLine(int32_t line) {
  std::lock_guard<GCriticalSection> guard(lock_);
  line_ = line;
}

int32_t GThread::AddLine(int32_t lines) {
  std::lock_guard<GCriticalSection> guard(lock_);
  const int32_t before = line_;
  if (line_ >= 0) line_ += lines;
  return before;
}

PagePartView* GThread::GetPagePart() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return page_part_;
}

void GThread::SetPagePart(PagePartView* part) {
  std::lock_guard<GCriticalSection> guard(lock_);
  page_part_ = part;
}

void GThread::SetPagePart(PagePartView* part, int32_t line) {
  std::lock_guard<GCriticalSection> guard(lock_);
  page_part_ = part;
  line_ = line;
}

void GThread::SetExpandCall(bool on) {
  std::lock_guard<GCriticalSection> guard(lock_);
  expand_call_ = on;
}

void GThread::SetEvalCall(bool on) {
  std::lock_guard<GCriticalSection> guard(lock_);
  eval_call_ = on;
}
