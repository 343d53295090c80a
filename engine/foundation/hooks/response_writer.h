// ResponseWriter: the output of the request being answered, as the
// foundation sees it: error pages (GHttpExc::SendResponse), buffers sent
// whole (GDataBuffer::SendTo) and output captured for a scope
// (OutputCapture) go through it.
//
// The request's output implements it; it belongs to the request's thread.
#pragma once

#include "common/refptr.h"

class GDataBuffer;

class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;

  // Sets the status ("404 Not Found") with the default headers, after the
  // `extra_headers` lines when given; with `send_now` the headers go at once.
  // False when the headers had gone already.
  virtual bool HttpOK(const char* status, const char* extra_headers, bool send_now) = 0;
  // Empties the pending response headers and the names removed from them;
  // whether the headers are still unsent.
  virtual bool ClearHeaders() = 0;
  // Appends `length` bytes of body (-1: up to the NUL), to the capture
  // target unless `bypass_capture`; `keep_leading_space` keeps blanks and
  // line breaks that would otherwise be dropped before the first status.
  // False once the client can take no more output.
  virtual bool Write(const char* text, int length, bool bypass_capture, bool flush_now, bool keep_leading_space) = 0;
  // Makes `target` (or none) the capture target; the one before.
  virtual refptr<GDataBuffer> SetCapture(GDataBuffer* target) = 0;
};
