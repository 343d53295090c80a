/*
 * Turns a plain pointer into a counted reference under a lock, so that taking a reference and
 * clearing the link cannot overlap.
 */
#include "engine/objects/cache/object_link.h"

#include "engine/objects/cache/cached_object.h"

ObjectLink::ObjectLink(CachedObject* object) : object_(object) { object->AllowWeakHolders(); }

refptr<CachedObject> ObjectLink::Get() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!object_ || !object_->TryAddRef()) return nullptr;
  // Holds its own reference before the first one is given back, so the count cannot reach zero
  // between the two steps.
  refptr<CachedObject> taken(object_);
  object_->Release();  // the reference TryAddRef took; `taken` holds its own
  return taken;
}

bool ObjectLink::LeadsTo(const CachedObject* object) {
  std::lock_guard<std::mutex> guard(lock_);
  return object_ == object;
}

void ObjectLink::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  object_ = nullptr;
}
