// Base class of the engine's shared objects that guard themselves with one
// mutex of their own (the application object, thread-safe scopes, the session
// manager, database tables...). The owner thread may take it again while
// holding it. Lock it with GMutex::GLock(GetMutex(), limit).
#pragma once

#include "platform/threads/mutex.h"
#include "platform/threads/sync_object.h"

class GSync {
 public:
  GSync(const GSync&) = delete;
  GSync& operator=(const GSync&) = delete;

  platform::SyncObject* GetMutex() const noexcept { return &mutex_; }

 protected:
  GSync() = default;
  ~GSync() = default;

 private:
  mutable platform::Mutex mutex_;
};
