// The request a command works under: one without a client. Error texts are
// made under a request, so a command's errors read as they would in a page
// (attribute references expanded); there are no headers and no parameters.
#pragma once

#include "engine/foundation/hooks/request_view.h"

class CliRequest : public RequestView {
 public:
  bool GetHeader(const char*, GStr&) override { return false; }
  GStr GetParam(const char*) override { return GStr(); }
  GStr GetUrlPath() override { return GStr(); }
  GStr GetQueryString() override { return GStr(); }
  GStr GetLanguage() override { return GStr(); }
  // A failure while making an error's text; the error itself says enough.
  void AddError(const refptr<GErrMsg>&) override {}
};

// Makes the calling thread serve a CliRequest while it lives.
class ScopedCliRequest {
 public:
  ScopedCliRequest();
  ~ScopedCliRequest();
  ScopedCliRequest(const ScopedCliRequest&) = delete;
  ScopedCliRequest& operator=(const ScopedCliRequest&) = delete;

 private:
  refptr<RequestView> previous_;
};
