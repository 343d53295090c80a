/*
 * Reaches the session manager through the current application, so callers must handle null.
 */
#include "engine/funcs/sessions/session_manager_of.h"

#include "engine/funcs/requests/current_request.h"

namespace sessions {

SessionManager* Manager() {
  GGlobal* global = requests::CurrentGlobal();
  return global ? SessionManager::Of(*global) : nullptr;
}

}  // namespace sessions
