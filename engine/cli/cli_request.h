// The request a command works under: one without a client. Error texts are
// made under a request, so a command's errors read as they would in a page
// (attribute references expanded; with no variables, no expressions run).
#pragma once

#include "engine/foundation/hooks/request_view.h"

// Makes the calling thread serve a request without a client while it lives.
class ScopedCliRequest {
 public:
  ScopedCliRequest();
  ~ScopedCliRequest();
  ScopedCliRequest(const ScopedCliRequest&) = delete;
  ScopedCliRequest& operator=(const ScopedCliRequest&) = delete;

 private:
  refptr<RequestView> previous_;
};
