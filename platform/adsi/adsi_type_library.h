// The provider's type library ("ActiveDs" 1.0) and the call tables of its
// interfaces, bound to the methods of adsi.h. A table's bodies take `self`
// as IADs* (IADsClass objects included).
#pragma once

#include "platform/com/dispatch_table.h"

namespace adsi {

// The call table of IID_IADs or IID_IADsClass, loaded once per process;
// null for another identifier.
DispatchTable* InterfaceTable(const IID& iid);

}  // namespace adsi
