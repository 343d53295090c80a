// A request (RequestView) with headers, parameters and a URL set by the test; it
// records the errors added to it.
//
//   refptr<FakeRequest> request = new FakeRequest("/a/b.zml", "x=1");
//   ScopedRequest serve(request);   // the calling thread now serves it
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/hooks/request_view.h"
#include "engine/foundation/hooks/thread_error_state.h"

class FakeRequest : public RequestView {
 public:
  explicit FakeRequest(GStr path = GStr(), GStr query = GStr()) : path(path), query(query) {}

  bool GetHeader(const char* name, GStr& value) override;
  GStr GetParam(const char* name) override;
  GStr GetUrlPath() override { return path; }
  GStr GetQueryString() override { return query; }
  GStr GetLanguage() override { return language; }
  void AddError(const refptr<GErrMsg>& error) override { errors.push_back(error); }

  GStr path;
  GStr query;
  GStr language;
  std::map<std::string, GStr> headers;  // upper-case names
  std::map<std::string, GStr> params;
  std::vector<refptr<GErrMsg>> errors;
};

// Makes the calling thread serve `request` (and sets its script location)
// for the guard's lifetime.
class ScopedRequest {
 public:
  explicit ScopedRequest(RequestView* request, GStr script_location = GStr());
  ~ScopedRequest();
  ScopedRequest(const ScopedRequest&) = delete;
  ScopedRequest& operator=(const ScopedRequest&) = delete;

 private:
  refptr<RequestView> previous_;
  GStr previous_location_;
};
