// GParamScope: the application's parameters as a read-only scope (normally
// "param"). A read records on the thread's generator that the output depends
// on the parameters, so cached output is remade when they change; a missing
// parameter is S041 when the lookup is strict, else null. Nothing can be
// stored.
//
// Each read hands out a new holder sharing the parameter's value, so the
// catalogue's own holders never leave it.
#pragma once

#include "engine/core/cache/cached_catalogues.h"
#include "engine/values/scopes/gscope.h"

class GParamScope : public GScope {
 public:
  GParamScope(const char* name, bool strict, bool read_only);

  refptr<ZenItem> GetVariable(const char* name, int strictness) override;
  bool SetVariable(const char* name, ZenItem* holder, bool force) override;

 private:
  refptr<GCParam> params_;  // taken on first use
  bool dependency_recorded_ = false;
};
