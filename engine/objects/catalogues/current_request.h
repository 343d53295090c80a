// The request the calling thread serves, as the catalogues ask about it.
#pragma once

#include <cstdint>

class GHttpRequest;

// Null when the thread serves no request.
GHttpRequest* CurrentHttpRequest();
// The id of the current request's identity; 0 without a request or login.
int32_t CurrentIdentityId();
