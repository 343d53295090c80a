// GeneratorGuard: makes a cached object the thread's generator (the object
// whose output is being produced) and restores the one before when it ends,
// also when an exception passes.
#pragma once

#include "engine/core/cache/gcache_obj.h"
#include "engine/core/thread/gthread.h"

class GeneratorGuard {
 public:
  GeneratorGuard(GThread& thread, GCacheObj* generator)
      : thread_(thread), previous_(thread.SetGenerator(generator)) {}
  ~GeneratorGuard() { thread_.SetGenerator(previous_); }
  GeneratorGuard(const GeneratorGuard&) = delete;
  GeneratorGuard& operator=(const GeneratorGuard&) = delete;

 private:
  GThread& thread_;
  GCacheObj* previous_;
};
