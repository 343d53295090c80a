/*
 * Pairs one leaving with one return: End clears wait_ before it comes back, so the destructor
 * cannot return a second time when End throws, and the destructor itself ignores a failed return.
 */
#include "engine/core/request_input/client_wait.h"

#include <utility>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"

ClientWaitScope::ClientWaitScope(ClientWait* wait) : wait_(wait) {
  if (wait_) wait_->LeaveForClient();
}

ClientWaitScope::~ClientWaitScope() {
  if (wait_) wait_->BackFromClient();
}

void ClientWaitScope::End() {
  ClientWait* wait = std::exchange(wait_, nullptr);
  if (!wait || wait->BackFromClient()) return;
  refptr<GErrMsg> error = new GErrMsg('W', 2);
  error->SetAttr("location", "the request semaphore (\"userlimit\") after reading the body");
  error->SetAttr("threadinfo", "");
  throw new GHttpExc(error.get(), "503 Server busy");
}
