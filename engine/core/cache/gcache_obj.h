// GCacheObj as the engine core sees it: a cached application object (a page,
// a component's output, a table's cache name) that other objects depend on.
//
// The cached objects themselves are built above the core; the core owns this
// contract and calls it. A thread generating cached output (GThread's
// generator) records here what the output depends on and when it expires.
#pragma once

#include "engine/foundation/text/gstr.h"
#include "engine/foundation/time/gdatetime.h"

class GCacheObj {
 public:
  // Makes a plain cached object of a name (and a file, or null) for a
  // dependency on a name the cache does not hold yet.
  using Factory = GCacheObj* (*)(const char* name, const char* file);

  virtual ~GCacheObj() = default;

  virtual GStr GetName() const = 0;
  // Records that this object depends on the cached object `name` (found, or
  // made with `factory` when given), so that it is dirtied with it.
  virtual void Uses(const char* name, const char* file, Factory factory) = 0;
  // The expiry time becomes `date` unless an earlier one is pending.
  virtual void SetExpires(const GDateTime& date) = 0;
  // Whether the generated output may be kept (0: not).
  virtual void SetCacheable(int cacheable) = 0;
};
