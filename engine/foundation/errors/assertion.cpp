/*
 * Turns failed checks and failed system calls into coded errors. FailedCheck builds the W001 error
 * for both the throwing path and the logging path, so the two describe a failure alike.
 * InstallCheckRaisers hands these two functions to the lower-level code, which then fails the same
 * way.
 */
#include "engine/foundation/errors/assertion.h"

#include <cstdlib>

#include "engine/foundation/errors/error_text_hooks.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "platform/base/last_error.h"
#include "platform/threads/thread_id.h"

namespace {

// The script location fills "location" only where the raiser gave none.
void OfferScriptLocation(GErrMsg& error) {
  // The final false means "do not replace", so a "source:line" location set by the raiser stays.
  if (ThreadErrorState* state = CurrentThreadErrorState()) error.SetAttr("location", state->GetLocation(false), false);
}

refptr<GErrMsg> FailedCheck(const char* expression, const char* source, int line) {
  refptr<GErrMsg> error = new GErrMsg('W', 1, nullptr, GStr::Format("%s:%d", source, line));
  error->SetAttr("expr", expression, true);
  OfferScriptLocation(*error);
  return error;
}

}  // namespace

void ThrowAssertion(const char* expression, const char* source, int line) {
  refptr<GErrMsg> error = FailedCheck(expression, source, line);
  throw new GFatalExc(error, true);
}

void ThrowWinError(const char* function, const char* source, int line) {
  const uint32_t code = platform::GetLastError();
  // The code is already saved here, because the allocation and formatting that follow may
  // themselves change the thread's last error.
  refptr<GErrMsg> error = new GErrMsg('W', 17, nullptr, GStr::Format("%s:%d", source, line));
  error->SetAttr("winfunc", function, true);
  error->SetAttr("resultcode", GStr::Format("0x%X", code), true);
  error->SetAttr("description", GetErrorText(code), true);
  OfferScriptLocation(*error);
  throw new GFatalExc(error, true);
}

void ReportFailedCheck(const char* expression, const char* source, int line) noexcept {
  // An exception leaving a noexcept function would end the process, so both handlers below swallow
  // what building or writing the report throws. GFatalExc is thrown as a pointer and has its own
  // handler to free it.
  try {
    refptr<GErrMsg> error = FailedCheck(expression, source, line);
    // Said in full even outside requests, where error texts are not expanded.
    const GStr details = ExpandAttributesOnly(error->GetRawDetails(), error->Attributes());
    GLog::AppendError(GStr::Format("Failed check in thread %lX:\n\t%s %s: %s\n%s", platform::CurrentThreadId(),
                                   ErrorLevelName(error->GetLevel()), error->GetCode().c_str(),
                                   error->GetRawMessage().c_str(), details.c_str()));
  } catch (GFatalExc* raised) {
    delete raised;  // the report itself failed; nothing more can be said from here
  } catch (...) {
  }
#ifndef NDEBUG
  std::abort();
#endif
}

void InstallCheckRaisers() {
  // Static storage keeps the table alive after this function returns, since its address is what
  // gets registered.
  static constexpr CheckRaisers kEngineRaisers{ThrowAssertion, ReportFailedCheck};
  SetCheckRaisers(&kEngineRaisers);
}
