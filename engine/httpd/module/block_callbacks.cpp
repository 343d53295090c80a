/*
 * Leads the extension's C calls back to the request they belong to. Each callback recovers the
 * RequestContext from ConnID and runs its method inside Guarded, which turns exceptions into an
 * ordinary failure. AttachBlockCallbacks stores these functions in a block; ConnID must be set
 * before the extension uses one.
 */
#include "engine/httpd/module/block_callbacks.h"

#include <exception>
#include <new>

#include "engine/httpd/module/request_context.h"
#include "platform/base/last_error.h"

namespace {

// No exception may cross into the extension's C interface.
template <class Call>
BOOL Guarded(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
  } catch (const std::exception&) {
    platform::SetLastError(platform::kErrorInternalError);
  }
  // Reached only after a caught exception: the extension gets FALSE and finds the cause in the
  // last error, just as when the method itself fails.
  return 0;
}

BOOL GetServerVariable(HCONN conn, char* name, LPVOID buffer, LPDWORD size) {
  return Guarded([&] { return RequestContext::From(conn)->GetServerVariable(name, buffer, size); });
}

BOOL WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD flags) {
  return Guarded([&] { return RequestContext::From(conn)->WriteClient(buffer, bytes, flags); });
}

BOOL ReadClient(HCONN conn, LPVOID buffer, LPDWORD size) {
  return Guarded([&] { return RequestContext::From(conn)->ReadClient(buffer, size); });
}

BOOL ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size, LPDWORD data_type) {
  return Guarded([&] { return RequestContext::From(conn)->ServerSupport(request, buffer, size, data_type); });
}

}  // namespace

void AttachBlockCallbacks(EXTENSION_CONTROL_BLOCK& ecb) {
  ecb.GetServerVariable = GetServerVariable;
  ecb.WriteClient = WriteClient;
  ecb.ReadClient = ReadClient;
  ecb.ServerSupportFunction = ServerSupportFunction;
}
