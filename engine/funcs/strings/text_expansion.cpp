// expand: the "$" references of a text replaced by their values, with the
// thread's location naming the expand call while they are evaluated.
#include "engine/core/thread/gthread.h"
#include "engine/funcs/strings/string_handlers.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/host/values_thread.h"

namespace strings {
namespace {

// Marks the engine thread as inside an expand call, so errors read "line
// <n> of expand-call", and puts location and flag back however the
// expansion ends. When there was no location to save the flag was off
// (an expand call is a location), so it is switched off again.
class ExpandCallMark {
 public:
  explicit ExpandCallMark(GThread& thread) : thread_(thread), pushed_(thread.PushLocation("at ", nullptr, false)) {
    thread_.SetExpandCall(true);
  }
  ~ExpandCallMark() {
    if (pushed_) {
      thread_.PopLocation();
    } else {
      thread_.SetExpandCall(false);
    }
  }
  ExpandCallMark(const ExpandCallMark&) = delete;
  ExpandCallMark& operator=(const ExpandCallMark&) = delete;

 private:
  GThread& thread_;
  const bool pushed_;
};

}  // namespace

bool Expand(ZenItem& result, const PositionalArguments& arguments) {
  const GStr text = arguments[0].GetString();
  ValuesThread* thread = CurrentValuesThread();
  ValuesRequest* request = thread ? thread->GetRequest() : nullptr;
  if (!request) {
    result.SetString(text.c_str(), text.GetLength());
    return true;
  }
  GStr expanded;
  if (auto* engine_thread = dynamic_cast<GThread*>(thread)) {
    const ExpandCallMark mark(*engine_thread);
    expanded = ExpandVariables(*request, text);
  } else {
    expanded = ExpandVariables(*request, text);
  }
  result.SetString(expanded.c_str(), expanded.GetLength());
  return true;
}

}  // namespace strings
