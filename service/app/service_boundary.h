// The service's boundaries for failures: the main routine (run_service.h),
// the command line (service_entry.h) and the stop handler's thread
// (service_control.h). Every kind the code below them may throw is caught
// there and said (see "Errors" in the README's developer notes):
//
//   GStr          a message of the service's own code, shown as it is
//   GFatalExc*    an engine exception: its class name, "\n\t", its text,
//                 "\nStack dump:\n" and its stack text; the exception is
//                 deleted here (its thread's count of exceptions in flight
//                 drops with it)
//   std::exception  its what() (std::bad_alloc, the class library's
//                 CException, a failure of the C++ library)
//   anything else "unknown exception"
//
// Outside text in it (file names, request data in an engine error) is shown
// as log_safe.h says, so it can go to the log as it is.
#pragma once

#include <functional>

#include "engine/foundation/text/gstr.h"

// The text of the exception being handled: call only inside a catch block.
GStr CaughtFailureText();

// Runs `body`. A failure of any kind that it throws is logged at level -1 as
// "Got exception: %s\n" and false returned; true when it returns.
bool RunProtected(const std::function<void()>& body);
