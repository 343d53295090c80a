/*
 * Builds the registry in a function-local static, so concurrent first calls make one, and never
 * deletes it.
 */
#include "engine/funcs/library/function_library.h"

#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/funcs/registry/zen_funcs.h"

void InstallFunctionLibrary() {
  static ZenFuncs* const registry = [] {
    const TraceScope trace("GGlobal::ZenFuncPtr - registering funcs");
    return new ZenFuncs(FunctionFamilies());
  }();
  InstallFunctionRegistry(registry);
}
