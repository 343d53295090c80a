// The description of IRequest and its call table, loaded once per process
// from the type library the engine's module carries (LoadTypeLibEx of the
// module's own file name).
//
// Raises GExc C012 "Scripting engine initialization error" ("type"
// "request", "error" "LoadTypeLibEx failed for '<file>'", "winerror") when
// the library cannot be loaded; the next call tries again.
#pragma once

#include <memory>

#include "platform/com/dispatch_table.h"

struct RequestInterface {
  ComPtr<ITypeInfo> info;
  // Calls the IRequest methods of the object it is given.
  std::unique_ptr<DispatchTable> table;
};

const RequestInterface& LoadRequestInterface();
