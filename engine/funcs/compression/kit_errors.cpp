#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/funcs/compression/zip_kit.h"

namespace archive {

void RaiseKitError(const char* function, int code, const std::string& message) {
  refptr<GErrMsg> error = new GErrMsg('W', 22);
  error->SetAttr("zlibfunc", function);
  error->SetAttrNumber("errcode", code);
  error->SetAttr("error", message.empty() ? "(no message available)" : message.c_str());
  throw new GFuncExc(error);
}

void RaiseAboveLimit(const char* function, uint64_t limit) {
  refptr<GErrMsg> error = new GErrMsg('W', 22);
  error->SetAttr("zlibfunc", function);
  error->SetAttr("error", GStr::Format("Uncompressed data above the limit of %llu bytes",
                                       static_cast<unsigned long long>(limit)).c_str());
  throw new GFuncExc(error);
}

InflateLimits& Limits() {
  static InflateLimits limits;
  return limits;
}

}  // namespace archive
