// The handlers of the name look-up and scope functions (the table is
// callnet_functions.cpp).
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace callnet {

// dns_functions.cpp: (key[, background]). The host name, or the address
// text, the DNS cache knows for the key; undef when it has none. Without
// background a missing part is looked up at once; with it the cache answers
// with what it has and the background thread completes the entry.
bool AddressToHost(ZenItem& result, const PositionalArguments& arguments);
bool HostToAddress(ZenItem& result, const PositionalArguments& arguments);

// scope_listing.cpp: ([scope]), "." (the innermost scope) without argument.
bool ScopeList(ZenItem& result, const PositionalArguments& arguments);
bool ScopeExists(ZenItem& result, const PositionalArguments& arguments);

}  // namespace callnet
