// How a page's error handler runs: the handler procedure, called as a
// procedure-call tag made for the moment under the part that offers the
// error. The procedure tags install the runner at start-up; until then a
// registered handler is never taken (CallErrorHandler answers false).
#pragma once

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/model/zen_item.h"

class GHttpRequest;
class GPagePart;

// One call, from the entry of the request's "handler" scope.
struct ErrorHandlerCall {
  GStr procedure;         // the entry's first item
  GStr source_file;       // its second item: where the procedure is defined
  GStr code;              // the error's code, "%c%03d" (the "code" attribute)
  refptr<ZenItem> error;  // the error as a hash (the "errmsg" argument)
  GStr argument;          // the entry's third item when it is a string, else ""
};

// Runs the handler of `call` under `part` (the temporary tag's parent; it
// begins on the part's text line). Raises what the handler raises.
using ErrorHandlerRunner = void (*)(GPagePart& part, const ErrorHandlerCall& call, GHttpRequest& request);

// Installs `runner` for every thread (null: none). Call at start-up.
void InstallErrorHandlerRunner(ErrorHandlerRunner runner);
// The installed runner, or null.
ErrorHandlerRunner CurrentErrorHandlerRunner();
