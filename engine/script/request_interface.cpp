/*
 * Builds the call table through which an IRequest is invoked by method name, and keeps it for the
 * life of the process. LoadRequestInterface guards the cached result with a lock; on first use
 * Load registers the library text under the module's name, loads it back, takes the type info of
 * IRequest and binds one lambda per method. The object is passed in at each call, so one table
 * serves different requests.
 */
#include "engine/script/request_interface.h"

#include <mutex>
#include <string>

#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/system/system_texts.h"
#include "engine/script/irequest.h"
#include "platform/com/type_library.h"
#include "platform/text/codepage.h"

namespace {

// Sets type and value before the call, since the method sees only the VARIANT_BOOL: one that
// returns without writing it still leaves a well-formed false.
VARIANT_BOOL* Flag(VARIANT& result) {
  result.vt = VT_BOOL;
  result.boolVal = VARIANT_FALSE;
  return &result.boolVal;
}
// The cast from void* adjusts nothing, so the pointer must have been made from an IRequest*, not
// from a pointer to a derived class.
IRequest& Self(void* self) { return *static_cast<IRequest*>(self); }

// The lambdas read bstrVal, lVal and args[0] without looking at the type or count, so arguments
// must arrive already matched to the signatures in kRequestTypeLibrary.
void BindMethods(DispatchTable& table) {
  table.Bind("GetVariable", INVOKE_FUNC, [](void* self, std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO*) {
    return Self(self).GetVariable(args[0].bstrVal, &result);
  });
  table.Bind("SetVariable", INVOKE_FUNC, [](void* self, std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO*) {
    return Self(self).SetVariable(args[0].bstrVal, args[1], Flag(result));
  });
  table.Bind("Write", INVOKE_FUNC, [](void* self, std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO*) {
    return Self(self).Write(args[0].bstrVal, Flag(result));
  });
  table.Bind("Sleep", INVOKE_FUNC, [](void* self, std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO*) {
    return Self(self).Sleep(args[0].lVal, Flag(result));
  });
  table.Bind("IsClientConnected", INVOKE_FUNC, [](void* self, std::vector<VARIANT>&, VARIANT& result, EXCEPINFO*) {
    return Self(self).IsClientConnected(Flag(result));
  });
  table.Bind("Eval", INVOKE_FUNC, [](void* self, std::vector<VARIANT>& args, VARIANT& result, EXCEPINFO*) {
    return Self(self).Eval(args[0].bstrVal, &result);
  });
}

std::unique_ptr<RequestInterface> Load() {
  // The library is the module's own: declared under the module's name, then
  // loaded by that name as any module's library is.
  const void* here = reinterpret_cast<const void*>(&LoadRequestInterface);
  AddModuleTypeLib(here, kRequestTypeLibrary);
  const std::string module = ModuleFileName(here);
  std::u16string file;
  platform::CodePageToUtf16(module, platform::kCodePageUtf8, file);
  ComPtr<ITypeLib> library;
  const HRESULT loaded = LoadTypeLibEx(file.c_str(), REGKIND_NONE, library.Receive());
  if (FAILED(loaded)) {
    refptr<GErrMsg> error = new GErrMsg('C', 12);
    error->SetAttr("type", "request");
    error->SetAttr("error", GStr::Format("LoadTypeLibEx failed for '%s'", module.c_str()));
    error->SetAttr("winerror", GetErrorText(static_cast<uint32_t>(loaded)));
    throw new GExc(error.get());
  }
  auto loaded_interface = std::make_unique<RequestInterface>();
  const HRESULT hr = library->GetTypeInfoOfGuid(IID_IRequest, loaded_interface->info.Receive());
  G_ASSERT(SUCCEEDED(hr), "request_interface");
  // The table is given a bare pointer to the type info; `info` is declared before `table` in the
  // struct, so the table is destroyed first.
  loaded_interface->table = std::make_unique<DispatchTable>(loaded_interface->info.get());
  BindMethods(*loaded_interface->table);
  return loaded_interface;
}

}  // namespace

const RequestInterface& LoadRequestInterface() {
  static std::mutex lock;
  static std::unique_ptr<RequestInterface> loaded;
  std::lock_guard hold(lock);
  // When Load throws, `loaded` stays null and unwinding frees the lock. Once set it is not
  // replaced, so the reference stays valid after the lock is released.
  if (!loaded) loaded = Load();
  return *loaded;
}
