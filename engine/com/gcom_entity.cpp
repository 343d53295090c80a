/*
 * Bounds the wait for an entity's mutex: a Lock that does not get it within the limit throws, so a
 * constructed Lock means that the mutex is held.
 */
#include "engine/com/gcom_entity.h"

#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/application_hooks.h"

void ThrowComMutexTimeout(const char* location) {
  if (ApplicationHooks* application = Application()) application->ThrowMutexTimeout(location);
  // Reached when there is no application, or when its handler returns.
  const refptr<GErrMsg> error = new GErrMsg('W', 2, nullptr, location);
  throw new GFatalExc(error.get());
}

GComEntity::Lock::Lock(const GComEntity& entity) : lock_(entity.GetMutex(), kLockTimeoutMs) {
  if (!lock_.IsLocked()) ThrowComMutexTimeout("GComEntity");
}

GStr GComEntity::ReadName() const {
  Lock lock(*this);
  return name_;
}
