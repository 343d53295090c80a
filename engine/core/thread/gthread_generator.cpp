/*
 * Tracks which cached object this thread is generating and routes expiry, cacheability and
 * dependencies to it. While none is set, dependency names collect in a string that the next
 * non-null SetGenerator replays and empties; expiry and cacheable settings are dropped instead.
 * Everything runs under the thread's lock.
 */
#include <mutex>

#include "engine/core/thread/gthread.h"
#include "engine/core/trace/gtrace_module.h"

GCacheObj* GThread::SetGenerator(GCacheObj* generator) {
  GTraceModule trace(tracer_, "GThread::SetGenerator", "generator='%s'",
                     generator ? generator->GetName().c_str() : "(null)");
  std::lock_guard<GCriticalSection> guard(lock_);
  GCacheObj* previous = generator_;
  generator_ = generator;
  // Only a change from no generator stamps the clock: A set at 100, B at 150, then A put back
  // leaves 100.
  if (!previous) generation_start_ = application_.GetClock();
  if (generator && !early_dependencies_.IsEmpty()) {
    int position = 0;
    for (GStr name = early_dependencies_.Tokenize("\n", position); !name.IsEmpty();
         name = early_dependencies_.Tokenize("\n", position)) {
      trace.Printf("Adding early dependency: '%s'", name.c_str());
      generator->Uses(name.c_str(), nullptr, nullptr);
    }
    early_dependencies_.Empty();
  }
  return previous;
}

GCacheObj* GThread::GetGenerator() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return generator_;
}

void GThread::SetExpires(const GDateTime& date) {
  std::lock_guard<GCriticalSection> guard(lock_);
  if (generator_) generator_->SetExpires(date);
}

void GThread::SetCacheable(int cacheable) {
  std::lock_guard<GCriticalSection> guard(lock_);
  if (generator_) generator_->SetCacheable(cacheable);
}

bool GThread::AddDependency(const char* name, const char* file, GCacheObj::Factory factory) {
  std::lock_guard<GCriticalSection> guard(lock_);
  if (generator_) {
    generator_->Uses(name, file, factory);
    return true;
  }
  early_dependencies_ += name;
  // The newline ends each name for the Tokenize loop in SetGenerator; file and factory are not
  // kept, so the replay passes null for both.
  early_dependencies_ += "\n";
  return false;
}

int64_t GThread::GetGenerationStart() {
  std::lock_guard<GCriticalSection> guard(lock_);
  return generation_start_;
}
