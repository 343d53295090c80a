/*
 * Looks up request values in maps filled by the test, and installs a request in the current
 * thread's error state for the length of a scope.
 */
#include "tests/fakes/fake_request.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Upper(const char* name) {
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
  return key;
}

}  // namespace

// Keys in headers must be upper case, since only the requested name is converted.
bool FakeRequest::GetHeader(const char* name, GStr& value) {
  auto found = headers.find(Upper(name));
  if (found == headers.end()) return false;
  value = found->second;
  return true;
}

GStr FakeRequest::GetParam(const char* name) {
  auto found = params.find(name);
  return found == params.end() ? GStr() : found->second;
}

ScopedRequest::ScopedRequest(RequestView* request, GStr script_location) {
  ThreadErrorState* state = CurrentThreadErrorState();
  previous_ = state->request;
  previous_location_ = state->script_location;
  state->SetRequest(request);
  state->script_location = script_location;
}

// Must run on the constructing thread; nested scopes unwind in reverse order.
ScopedRequest::~ScopedRequest() {
  ThreadErrorState* state = CurrentThreadErrorState();
  state->SetRequest(previous_);
  state->script_location = previous_location_;
}
