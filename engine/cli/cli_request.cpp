/*
 * Swaps a clientless request into the calling thread's error state and restores the earlier one on
 * destruction; without such a state, nothing changes.
 */
#include "engine/cli/cli_request.h"

#include "engine/foundation/hooks/clientless_request.h"
#include "engine/foundation/hooks/thread_error_state.h"

ScopedCliRequest::ScopedCliRequest() {
  if (ThreadErrorState* state = CurrentThreadErrorState()) {
    previous_ = state->request;
    state->SetRequest(new ClientlessRequest<>());
  }
}

ScopedCliRequest::~ScopedCliRequest() {
  if (ThreadErrorState* state = CurrentThreadErrorState()) state->SetRequest(previous_.get());
}
