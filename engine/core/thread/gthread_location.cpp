#include "engine/core/thread/gthread.h"

// The thread served changes its location for every page part and call: the
// change takes no lock while nobody reads (the lock is two atomic exchanges
// and its bookkeeping, a few per cent of a page); a reader that announced
// itself first makes it wait for the lock instead (owner_change_gate.h).
class GThread::LocationChange {
 public:
  explicit LocationChange(GThread& thread) : thread_(thread) {
    if (thread_.location_gate_.TryBeginFreeChange()) return;
    thread_.lock_.lock();
    locked_ = true;
  }
  ~LocationChange() {
    if (locked_) {
      thread_.lock_.unlock();
    } else {
      thread_.location_gate_.EndFreeChange();
    }
  }
  LocationChange(const LocationChange&) = delete;
  LocationChange& operator=(const LocationChange&) = delete;

 private:
  GThread& thread_;
  bool locked_ = false;
};

// Another thread's look at the location: under the lock, announced, once a
// change in flight has ended. The thread served reads its own location as
// it is.
class GThread::LocationReading {
 public:
  explicit LocationReading(GThread& thread) : thread_(thread), other_(!thread.IsOwnerThread()) {
    if (!other_) return;
    thread_.lock_.lock();
    thread_.location_gate_.Announce();
  }
  ~LocationReading() {
    if (!other_) return;
    thread_.location_gate_.Withdraw();
    thread_.lock_.unlock();
  }
  LocationReading(const LocationReading&) = delete;
  LocationReading& operator=(const LocationReading&) = delete;

 private:
  GThread& thread_;
  const bool other_;
};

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

GStr FramePrefix(const LocationFrame& frame) {
  if (frame.pass < 0) return frame.prefix;
  return GStr::Format("from %s iter=%d at ", frame.prefix.c_str(), frame.pass);
}

}  // namespace

bool GThread::PushLocation(const GStr& prefix, const char* text, bool stop) {
  return PushFrame(prefix, -1, text, stop);
}

bool GThread::PushPassLocation(const GStr& tag_name, int32_t pass) { return PushFrame(tag_name, pass, nullptr, false); }

bool GThread::PushFrame(const GStr& prefix, int32_t pass, const char* text, bool stop) {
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
  frame->pass = pass;
  frame->line = line_.load(std::memory_order_relaxed);
  frame->page_part = page_part_;
  frame->expand_call = expand_call_;
  frame->eval_call = eval_call_;
  frame->stop = stop;
  if (tracer_->WritesLines()) tracer_->WriteLine("Current location is " + FrameLocation(*frame));
  {
    const LocationChange change(*this);
    frame->next = std::move(locations_);
    locations_ = std::move(frame);
    line_.store(-1, std::memory_order_relaxed);
  }
  return true;
}

void GThread::PopLocation() {
  if (!locations_) return;
  std::unique_ptr<LocationFrame> popped;
  {
    const LocationChange change(*this);
    line_.store(locations_->line, std::memory_order_relaxed);
    page_part_ = locations_->page_part;
    expand_call_ = locations_->expand_call;
    eval_call_ = locations_->eval_call;
    popped = std::exchange(locations_, std::move(locations_->next));
  }
}

GStr GThread::GetLocation(bool with_chain) {
  const LocationReading reading(*this);
  GStr location = CurrentLocation();
  if (!with_chain) return location;
  for (const LocationFrame* frame = locations_.get(); frame; frame = frame->next.get()) {
    if (!location.IsEmpty()) {
      location += "\n";
      location += FramePrefix(*frame);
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
  const LocationChange change(*this);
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
  const LocationReading reading(*this);
  return page_part_;
}

// A part is set again and again (a part's own text after its children), and
// setting the one it has changes nothing.
void GThread::SetPagePart(PagePartView* part) {
  if (page_part_ == part) return;
  const LocationChange change(*this);
  page_part_ = part;
}

void GThread::SetPagePart(PagePartView* part, int32_t line) {
  if (page_part_ == part) {
    line_.store(line, std::memory_order_relaxed);
    return;
  }
  const LocationChange change(*this);
  page_part_ = part;
  line_.store(line, std::memory_order_relaxed);
}

void GThread::SetExpandCall(bool on) {
  const LocationChange change(*this);
  expand_call_ = on;
}

void GThread::SetEvalCall(bool on) {
  const LocationChange change(*this);
  eval_call_ = on;
}
