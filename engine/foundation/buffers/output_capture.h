// OutputCapture: collects a request's output in a buffer for the length of a
// scope (templates that gather text instead of sending it), then gives the
// request back the capture target it had before. Captures nest.
#pragma once

#include "common/refptr.h"
#include "engine/foundation/buffers/gdatabuffer.h"
#include "engine/foundation/hooks/response_writer.h"

class OutputCapture {
 public:
  // Makes `buffer` the request's capture target.
  OutputCapture(ResponseWriter& request, GDataBuffer* buffer);
  ~OutputCapture() { Restore(); }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Gives the request its previous target back; nothing the second time.
  void Restore();

 private:
  ResponseWriter* request_;
  refptr<GDataBuffer> previous_;
};
