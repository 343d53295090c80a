// GComEntity: what the application's COM map holds, a type library or a
// class, under an upper-cased key.
//
// Entities are counted (refptr); the map holds one reference per key. Classes
// and libraries refer to one another, so the map first unloads every entity
// (which drops those references) and only then lets go of them. Each entity
// has its own re-entrant mutex, waited for at most 30000 ms (W002 after).
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/foundation/sync/gmutex.h"
#include "engine/foundation/sync/gsync.h"
#include "engine/foundation/text/gstr.h"

class GComEntity : public RefBase_TS, public GSync {
 public:
  static constexpr uint32_t kLockTimeoutMs = 30000;

  // The braced, upper-cased identifier: the LIBID of a library, the IID of a
  // class's interface (empty until the class reads its type information).
  const GStr& GetName() const { return name_; }
  // The same under the entity's lock, for readers on other threads.
  GStr ReadName() const;

  // Drops the references to other entities.
  virtual void Unload() {}
  // The entity's line of the COM page (raw text; the page escapes it),
  // read under the entity's lock.
  virtual GStr Display() const = 0;

 protected:
  // Holds the entity's mutex for a scope; W002 when it does not come within
  // the time limit.
  class Lock {
   public:
    explicit Lock(const GComEntity& entity);
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    GMutex::GLock lock_;
  };

  GStr name_;
};

// Raises W002 for the lock named `location` (through the application when
// there is one).
[[noreturn]] void ThrowComMutexTimeout(const char* location);
