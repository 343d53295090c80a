/*
 * Turns the exception in flight into log text by rethrowing it and matching its type; RunProtected
 * logs that text and reports the failure as false.
 */
#include "service/app/service_boundary.h"

#include <exception>
#include <memory>

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/text/log_safe.h"
#include "service/log/service_log.h"

namespace {

GStr EngineFailureText(const GFatalExc& failure) {
  return ExceptionClassName(failure) + "\n\t" + LogSafe(failure.GetText()) + "\nStack dump:\n" +
         LogSafe(failure.GetStackText());
}

}  // namespace

GStr CaughtFailureText() {
  try {
    // With no exception being handled, this rethrow would end in std::terminate.
    throw;
  } catch (const GStr& message) {
    return LogSafe(message);
  } catch (GFatalExc* raised) {
    // The engine throws by pointer; holding it here frees it even if building the text throws.
    const std::unique_ptr<GFatalExc> failure(raised);
    return EngineFailureText(*failure);
  } catch (const std::exception& failure) {
    return LogSafe(failure.what());
  } catch (...) {
    return "unknown exception";
  }
}

bool RunProtected(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (...) {
    log_message(kLogAlways, "Got exception: %s\n", CaughtFailureText().c_str());
    return false;
  }
}
