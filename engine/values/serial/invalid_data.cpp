/*
 * Raises the error for stored data that cannot be read and renders a character for its message.
 */
#include "engine/values/serial/invalid_data.h"

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/application_hooks.h"

void RaiseInvalidData(const GStr& detail) {
  // Should the application's call return, the error below is still thrown, which keeps the
  // [[noreturn]] promise.
  if (ApplicationHooks* application = Application()) application->ThrowInvalidDataFile(detail.c_str());
  refptr<GErrMsg> error = new GErrMsg('C', 5);
  error->SetAttr("file", "");
  error->AddDebugInfo(detail.c_str());
  throw new GFatalExc(error.get());
}

GStr ShowDataChar(int c) {
  if (c < 0) return "end of data";
  if (c >= 0x20 && c < 0x7F) return GStr::Format("'%c'", static_cast<char>(c));
  return GStr::Format("byte 0x%02X", c & 0xFF);
}
