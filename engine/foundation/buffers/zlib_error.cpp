/*
 * Packs a zlib failure into a W022 error object and throws it by pointer, so handlers must catch a
 * GFuncExc pointer.
 */
#include "engine/foundation/buffers/zlib_error.h"

#include "common/refptr.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"

void ThrowZlibError(const char* function, int result, const char* message) {
  refptr<GErrMsg> error = new GErrMsg('W', 22);
  error->SetAttr("zlibfunc", function);
  error->SetAttrNumber("errcode", result);
  error->SetAttr("error", message != nullptr ? message : "(no message available)");
  throw new GFuncExc(error);
}
