// A request as its per-thread object sees it: what GThread and the
// application object ask of the request a thread serves.
//
// The request object implements it, besides the values' view of a request
// (ValuesRequest, which holds the foundation's RequestView). Counted: the
// thread holds one reference while the request runs.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/core/ecb/extension_control_block.h"
#include "engine/foundation/text/gstr.h"
#include "engine/values/host/values_request.h"
#include "engine/values/model/zen_item.h"

// A user's session; its class belongs to the sessions, above the core.
class GSession;

class ThreadRequest : public ValuesRequest {
 public:
  // Runs the request: the HSE status for the host (1, or 2 to keep the
  // connection).
  virtual DWORD Main() = 0;
  // Ends the request after Main, also when Main was left by an exception:
  // sends what is left and records the statistics.
  virtual void Completed() = 0;
  // True once the request was aborted: its work is no longer wanted, even
  // while client disconnects are ignored.
  virtual bool IsAborted() = 0;

  // False once the client has gone; a request that ignores disconnects
  // counts as connected.
  virtual bool IsClientConnected() = 0;
  virtual void SetIgnoreClientDisconnect(bool ignore) = 0;
  virtual bool IsIgnoringClientDisconnect() = 0;
  // When the request's session was destroyed (engine clock, seconds); 0
  // without a session or while it lives.
  virtual int64_t GetSessionDestroyedTime() = 0;
  // Further output is dropped; `code` says why (1223: the work was
  // cancelled), and no error is reported for it.
  virtual void SetOutputError(uint32_t code) = 0;
  // The database wait of the request so far, in milliseconds.
  virtual void SetDBWaitTime(double milliseconds) = 0;
  // The file and line of the page the request serves; false when it serves
  // none.
  virtual bool GetPageLocation(GStr& file, int32_t& line) = 0;
  // Tells the host at once that the application is unhealthy.
  virtual void ReportUnhealthy(const GStr& text) = 0;

  // The request's number, counted from 1 by the application; 0 for a
  // request without control block.
  virtual int32_t GetRequestNumber() = 0;
  // When the request started, local time with three fraction digits, as its
  // request-log line begins; "" for a request without control block.
  virtual GStr GetStartTimeText() const = 0;
  // Whether the connection still takes output.
  virtual bool IsOutputOpen() = 0;
  // The request's session; null without one.
  virtual GSession* GetSession() = 0;
  // A new hash value with the request's statistics (the running-request
  // lists show them).
  virtual refptr<ZenItem> GetStats() = 0;
  // Adds an error in its list form ("code", "level", "error", "info"...) to
  // the request's errors, as the templates' error_addrow hands it over.
  using ValuesRequest::AddError;
  virtual void AddError(const refptr<ZenItem>& entry) = 0;
};
