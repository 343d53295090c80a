// GSessionManager as the application object sees it: the engine's one
// session manager, made on first use (GGlobal::GetSessionManager) through
// the application object's virtual factory, then reloaded from the session
// store. The sessions themselves are built above the core.
#pragma once

class GSessionManager {
 public:
  virtual ~GSessionManager() = default;
  // Loads the stored sessions (when the application keeps a session store).
  virtual void Reload() = 0;
  // The background collection: counts the active sessions and drops the
  // destroyed ones; `expiry_pass` also expires those idle too long. `force`
  // (the final collection before the manager goes) stores every change now.
  virtual void GC(bool expiry_pass, bool force) = 0;
};
