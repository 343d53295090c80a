// The application's session manager, for the session functions.
#pragma once

#include "engine/core/session/session_manager.h"

namespace sessions {

// Null without an application or session layer.
SessionManager* Manager();

}  // namespace sessions
