// GReqScope: the "request" scope, whose variables are facts of one request
// computed when read ("request::status", "request::language", ...). Only
// "errorlevel", "language", "charset_header" and "charset" can be set; every
// other store is refused (false, which an assignment reports as a scope that
// is not modifiable). An unknown name is S027 ("request::<name>") unless the
// lookup is lenient (negative strictness), which answers undef.
//
// The request is borrowed and must outlive the scope; without one every get
// answers null and every set false.
#pragma once

#include "engine/values/scopes/gscope.h"

class GHttpRequest;

class GReqScope : public GScope {
 public:
  GReqScope(GHttpRequest* request, bool strict, bool read_only);

  refptr<ZenItem> GetVariable(const char* name, int strictness) override;
  bool SetVariable(const char* name, ZenItem* holder, bool force) override;

 private:
  GHttpRequest* request_;
};
