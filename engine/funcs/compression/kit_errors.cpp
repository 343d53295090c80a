/*
 * Raises the W022 errors of the compression code and holds its limits. The raising functions name
 * the failed function in "zlibfunc" and throw a GFuncExc, so control does not come back from them.
 * RaiseKitError takes codes of zlib and of libzip alike.
 */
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

void RequireEntriesWithinLimit(int64_t count) {
  const int64_t limit = Limits().entries_per_call;
  // A count equal to the limit passes. So does a negative one, which is why Unzip tests for -1
  // first.
  if (count <= limit) return;
  refptr<GErrMsg> error = new GErrMsg('W', 22);
  error->SetAttr("zlibfunc", "GetZipItem");
  error->SetAttr("error", GStr::Format("The archive holds %lld entries, more than the %lld one call unpacks",
                                       static_cast<long long>(count), static_cast<long long>(limit)).c_str());
  throw new GFuncExc(error);
}

// One object serves all callers, so a change made through the reference holds for later calls too.
ArchiveLimits& Limits() {
  static ArchiveLimits limits;
  return limits;
}

}  // namespace archive
