// RequestView: the request being served, as the foundation sees it.
//
// The request object implements it when it exists; until then there is no
// request, and error texts stay unexpanded. A view is counted: the thread
// holds one reference while the request runs (ThreadErrorState::request).
#pragma once

#include "common/refptr.h"
#include "engine/foundation/text/gstr.h"

class GErrMsg;

class RequestView : public RefBase_TS {
 public:
  // A request header by name (case-insensitive); false when absent.
  virtual bool GetHeader(const char* name, GStr& value) = 0;
  // An application parameter ("debug", "tmpdir"...); "" when unset.
  virtual GStr GetParam(const char* name) = 0;
  virtual GStr GetUrlPath() = 0;
  virtual GStr GetQueryString() = 0;
  // The language the request is answered in ("" for the default).
  virtual GStr GetLanguage() = 0;
  // Adds an error to the request's error list (shown on its page).
  virtual void AddError(const refptr<GErrMsg>& error) = 0;
};
