// Generating a part's output: the children in order while the request is
// active, then the own text; an engine error on the way is offered once to
// the request's error handling, at the innermost part.
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/pages/parts/gpage_part.h"

namespace {

// Sets the request's ignore-client-disconnect flag for a child and puts the
// previous value back after it, also when the child raises.
class IgnoreDisconnectFor {
 public:
  // saved_ is read in the initializer list, before the body overwrites the flag.
  IgnoreDisconnectFor(GHttpRequest& request, bool ignore)
      : request_(request), saved_(request.IsIgnoringClientDisconnect()) {
    request_.SetIgnoreClientDisconnect(ignore);
  }
  ~IgnoreDisconnectFor() { request_.SetIgnoreClientDisconnect(saved_); }
  IgnoreDisconnectFor(const IgnoreDisconnectFor&) = delete;
  IgnoreDisconnectFor& operator=(const IgnoreDisconnectFor&) = delete;

 private:
  GHttpRequest& request_;
  const bool saved_;
};

}  // namespace

void GPagePart::GenerateChild(GPagePart& child, GHttpRequest& request, PartProfile& profile) {
  if (GThread* thread = request.GetThread()) {
    // Not put back here; GenerateOutput restores the thread's part and line after its loop and own
    // text.
    thread->SetPagePart(&child, child.begin_line_);
    thread->GetTracer()->WriteLine(child.label_);
  }
  profile.Start(child.label_);
  child.CheckSanity(this);
  const GStr ignore = child.GetIgnoreClientDisconnect();
  // Without a setting the child runs under whatever value an enclosing part left in force.
  if (ignore.IsEmpty()) {
    child.GenerateOutput(request);
    return;
  }
  // The literals "true" and "false" are decided without evaluation; other text is evaluated as an
  // expression by the child.
  const bool value = ignore == "true" || (ignore != "false" && child.EvalBool(request, ignore));
  IgnoreDisconnectFor setting(request, value);
  child.GenerateOutput(request);
}

// True means the error was taken and deleted here; false leaves it alive, so the caller must
// rethrow it.
bool GPagePart::OfferError(GFatalExc* raised, GHttpRequest& request) {
  // An error already offered by an inner part fails this test and passes outward untouched.
  if (!raised->MarkHandled()) return false;
  // Taken out of the count while it is being handled, and counted again below if nobody takes it.
  raised->Uncount();
  bool taken = false;
  try {
    taken = request.HandleError(raised->GetError(), this);
  } catch (...) {
    // The exception from the handling replaces this one, which would otherwise leak.
    delete raised;
    throw;
  }
  if (!taken) {
    raised->Count();
    return false;
  }
  delete raised;
  return true;
}

void GPagePart::GenerateOutput(GHttpRequest& request) {
  GThread* thread = request.GetThread();
  PagePartView* const saved_part = thread ? thread->GetPagePart() : nullptr;
  const int32_t saved_line = thread ? thread->GetLine() : -1;

  PartProfile profile(thread);
  for (size_t i = 0; i < children_.size() && request.IsActive(); ++i) {
    try {
      GenerateChild(*children_[i], request, profile);
    } catch (GFatalExc* raised) {
      // Closed first, so that the time spent on error handling is not charged to the child.
      profile.Close();
      // Once the error is taken, the loop goes on with the next child if the request is still
      // active.
      if (!OfferError(raised, request)) throw;
    }
  }
  profile.Close();

  GenerateOwnText(request);
  if (thread) thread->SetPagePart(saved_part, saved_line);
}

void GPagePart::GenerateOwnText(GHttpRequest& request) {
  if (GThread* thread = request.GetThread()) thread->SetPagePart(this, text_line_);
  if (!request.IsActive()) return;
  try {
    if (has_references_) {
      WriteText(request);
    } else {
      request.WriteString(text_);
    }
  } catch (GFatalExc* raised) {
    if (!OfferError(raised, request)) throw;
  }
  CheckSanity(nullptr);
}

bool GPagePart::Preprocess(GHttpRequest& request) {
  bool all = true;
  for (size_t i = 0; i < children_.size() && request.IsActive(); ++i) {
    children_[i]->CheckSanity(this);
    // Preprocess stands left of &&, so a false from one child does not keep later ones from
    // running.
    all = children_[i]->Preprocess(request) && all;
  }
  return all;
}
