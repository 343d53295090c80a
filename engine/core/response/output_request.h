// What a response's output asks of the request it answers. The request
// object implements it; its thread calls it (the completion thread of an
// asynchronous write never does).
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

class OutputRequest {
 public:
  virtual ~OutputRequest() = default;

  // A request header ("Accept-Encoding"); false when absent.
  virtual bool GetHeader(const char* name, GStr& value) = 0;
  // An application parameter read as a decimal integer ("disable_compression").
  virtual int32_t GetParamInt(const char* name) = 0;
  // The charset text types are answered in; "" for none.
  virtual GStr GetCharset() = 0;
  virtual bool IsIgnoringClientDisconnect() = 0;

  // The cached page being generated is loaded (it dates the response).
  virtual bool IsPageLoaded() = 0;
  // The cached page being generated answers with this entity tag.
  virtual void RecordETag(const GStr& tag) = 0;
  // The client went away while a page part ran: the part's error handler
  // may deal with it (H024).
  virtual void OfferClientAborted() = 0;

  // The request's error level (0 to 4): an entity tag is made only for a
  // response without errors; a refused header raises it to 3.
  virtual int32_t GetErrorLevel() = 0;
  virtual void RaiseErrorLevel(int32_t level) = 0;
};
