/*
 * Finds the calling thread's state through a replaceable function. The default gives each thread
 * its own object, built on its first call.
 */
#include "engine/foundation/hooks/thread_error_state.h"

namespace {

ThreadErrorState* ThreadLocalState() {
  thread_local ThreadErrorState state;
  return &state;
}

ThreadErrorState* (*provider)() = ThreadLocalState;

}  // namespace

ThreadErrorState* CurrentThreadErrorState() { return provider(); }

void InstallThreadStateProvider(ThreadErrorState* (*new_provider)()) {
  provider = new_provider ? new_provider : ThreadLocalState;
}
