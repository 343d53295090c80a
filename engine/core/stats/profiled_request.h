// What a run timer reads of the request it times: the request's running
// totals, compared at the start and the end of the run.
#pragma once

#include <cstdint>

class ProfiledRequest {
 public:
  virtual ~ProfiledRequest() = default;
  // Milliseconds the request has waited for the database so far.
  virtual double GetDBWaitTime() const = 0;
  // Bytes the request has generated, and sent to the client, so far.
  virtual uint32_t GetBytesGenerated() const = 0;
  virtual uint32_t GetBytesOutput() const = 0;
};
