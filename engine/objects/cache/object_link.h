// How an object lists the objects that use it without keeping them alive.
//
// Each cached object owns one link to itself and clears it in its
// destructor; the users maps of other objects hold the link. Get answers a
// reference only while the object lives: once its count reached zero (it is
// being deleted) or the link was cleared, it answers null, so a walk skips
// users that were replaced and destroyed.
#pragma once

#include <mutex>

#include "common/refptr.h"

class CachedObject;

class ObjectLink {
 public:
  // Made by the object's constructor, before any other thread can see it:
  // it lets the object's count be read by weak holders.
  explicit ObjectLink(CachedObject* object);
  ObjectLink(const ObjectLink&) = delete;
  ObjectLink& operator=(const ObjectLink&) = delete;

  // A reference to the object; null once it is going.
  refptr<CachedObject> Get();
  // Whether the link leads to `object`.
  bool LeadsTo(const CachedObject* object);
  // By the object's destructor: the link leads nowhere from now on.
  void Clear();

 private:
  // Held while the object's count is read, and by Clear: the destructor
  // cannot free the object while Get looks at it.
  std::mutex lock_;
  CachedObject* object_;
};
