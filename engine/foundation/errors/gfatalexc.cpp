/*
 * Implements the base exception: its text, its report and its share in the thread's count of
 * exceptions in flight. Report raises the count before it builds the report, so another exception
 * constructed on the thread meanwhile sees a count of at least one and returns early. The counted_
 * flag records that this object raised the count, so Uncount, called directly or by the
 * destructor, lowers it once per raise.
 */
#include "engine/foundation/errors/gfatalexc.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "engine/foundation/hooks/application_hooks.h"
#include "engine/foundation/text/cexception.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "platform/threads/thread_id.h"

GStr DemangledTypeName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc buffer, hence std::free as deleter. When it fails, the mangled
  // name is returned instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                               std::free);
  return GStr(status == 0 && name ? name.get() : type.name());
}

GStr ExceptionClassName(const GFatalExc& exception) { return DemangledTypeName(typeid(exception)); }

GFatalExc::GFatalExc(GErrMsg* error, bool report) : error_(error) {
  if (report) Report(true);
}

// The copy shares the error record and inherits reported_, but starts unhandled. It raises the
// count for itself, so original and copy each take back only their own share.
GFatalExc::GFatalExc(const GFatalExc& other)
    : text_(other.text_), stack_(other.stack_), error_(other.error_), reported_(other.reported_) {
  if (ThreadErrorState* state = CurrentThreadErrorState()) {
    ++state->exceptions_in_flight;
    state->exception_description = ExceptionClassName(other);
    counted_ = true;
  }
}

GFatalExc::~GFatalExc() { Uncount(); }

GFatalExc* GFatalExc::Clone() const { return new GFatalExc(*this); }
void GFatalExc::Rethrow() const { throw Clone(); }

GStr GFatalExc::GetText() const {
  GStr text = error_ ? error_->ToString() : GStr("[no error record]");
  if (!text_.IsEmpty()) text += "\n" + text_;
  return text;
}

bool GFatalExc::MarkHandled() {
  const bool first = !handled_;
  handled_ = true;
  return first;
}

void GFatalExc::Uncount() {
  if (!counted_) return;
  counted_ = false;
  // This lowers the count of the calling thread, so an exception has to be uncounted or deleted on
  // the thread that counted it.
  if (ThreadErrorState* state = CurrentThreadErrorState()) --state->exceptions_in_flight;
}

void GFatalExc::Count() {
  if (counted_) return;
  if (ThreadErrorState* state = CurrentThreadErrorState()) {
    ++state->exceptions_in_flight;
    counted_ = true;
  }
}

void GFatalExc::Report(bool log) {
  ApplicationHooks* application = Application();
  if (!application) {
    text_ += "\n\nERROR: No 'Global'-object ?!";
    return;
  }
  ThreadErrorState* state = CurrentThreadErrorState();
  if (!state) {
    text_ += "\n\nERROR: No thread ?!";
    return;
  }
  // A later exception leaves here uncounted, with no stack text and no log entry; Count() can
  // still add it afterwards.
  if (state->exceptions_in_flight >= 1) return;  // only the first in flight is reported
  try {
    // Without extra text the code stands in, so the description reads like "GSQLExc(D035)"; the
    // summary in it is cut at 50 characters.
    const GStr summary = text_.IsEmpty() && error_ ? error_->GetCode() : text_;
    ++state->exceptions_in_flight;
    counted_ = true;
    state->exception_description =
        GStr::Format("%s(%.50s)", ExceptionClassName(*this).c_str(), summary.c_str());
    if (Tracer().Active()) {
      TraceScope trace("Throwing exception", [&] { return GStr::Format("msg='%.900s'", summary.c_str()); });
      Tracer().SetFlushEachLine(true);
      stack_ = Tracer().StackDump();
    }
    GStr report = GStr::Format("Exception in thread %lX:\n\t", platform::CurrentThreadId());
    report += GetText() + "\n" + stack_;
    if (error_ && !error_->GetDebugInfo().IsEmpty()) report += "\nDebug info:\n" + error_->GetDebugInfo();
    // Level 4 calls the hook, level 3 does not. The hook runs before the log is written, so an
    // exception from it skips that write and ends in the handlers below.
    if (error_ && error_->GetLevel() > 3) application->UnrecoverableError(report);
    if (log && !reported_) {
      // A failed start's host tells the console why, once.
      if (state->starting) {
        GLog::AppendErrorQuietly(report);
      } else {
        GLog::AppendError(report);
      }
      reported_ = true;
    }
  } catch (GFatalExc* raised) {
    std::unique_ptr<GFatalExc> nested(raised);
    text_ += GStr::Format("\n\nERROR: Nested exception '%s'", ExceptionClassName(*nested).c_str());
    text_ += nested->GetText();
  } catch (const CException& nested) {
    text_ += GStr::Format("\n\nERROR: Nested exception '%s':\n%.512s", DemangledTypeName(typeid(nested)).c_str(),
                          nested.what());
  } catch (const std::bad_alloc&) {
    // Composing a note would need memory itself, so this one is passed on. Its handler must
    // precede std::exception, the base class, which would otherwise catch it.
    throw;
  } catch (const std::exception& nested) {
    text_ += GStr::Format("\n\nERROR: Nested exception '%s':\n%s", DemangledTypeName(typeid(nested)).c_str(),
                          nested.what());
  }
}
