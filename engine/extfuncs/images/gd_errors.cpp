/*
 * Builds a warning-level engine message from a libgd failure and throws it by pointer, so handlers
 * must catch GFatalExc*; a null `error` becomes empty text.
 */
#include "engine/extfuncs/images/gd_errors.h"

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"

void ThrowGdError(const char* gdfunc, const char* error, const char* file, int line) {
  const GStr location = GStr::Format("%s:%d", file, line);
  refptr<GErrMsg> message = new GErrMsg('W', 18, nullptr, location.c_str());
  message->SetAttr("gdfunc", gdfunc);
  message->SetAttr("error", error ? error : "");
  throw new GFatalExc(message.get());
}
