// The handlers of the session functions (the table is session_functions.cpp).
// A session id given as text finds its session by the first 15 characters;
// a longer text must carry the session's key after them. Unknown or
// destroyed sessions are never an error: false, undef, 0 or an empty list.
// Without a session manager nothing is found and nothing is made.
#pragma once

#include "engine/values/host/function_registry.h"
#include "engine/values/model/zen_item.h"

namespace sessions {

// session_binding.cpp
bool SessionCurId(ZenItem& result, const PositionalArguments& arguments);
bool SessionCreate(ZenItem& result, const PositionalArguments& arguments);
bool SessionAttach(ZenItem& result, const PositionalArguments& arguments);
bool SessionDestroy(ZenItem& result, const PositionalArguments& arguments);
bool SessionDestroyList(ZenItem& result, const PositionalArguments& arguments);

// session_listing.cpp
bool SessionInfo(ZenItem& result, const PositionalArguments& arguments);
bool SessionRequests(ZenItem& result, const PositionalArguments& arguments);
bool SessionListAll(ZenItem& result, const PositionalArguments& arguments);
bool SessionListByUser(ZenItem& result, const PositionalArguments& arguments);
bool SessionExpire(ZenItem& result, const PositionalArguments& arguments);

}  // namespace sessions
