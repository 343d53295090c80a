// GGlobalScope: the "global" scope, whose variables are facts of the engine
// ("global::version", "global::logdir", "global::wadinfo", ...), computed when
// read from the current application object. Nothing can be stored; an
// unknown name is S027 ("global::<name>") unless the lookup is lenient.
#pragma once

#include "engine/values/scopes/gscope.h"

class GGlobalScope : public GScope {
 public:
  // The number templates compare for the version (kEngineVersion, each
  // part's digits read as a hexadecimal byte).
  static constexpr int kVersionNumber = 0x030212;

  GGlobalScope();

  refptr<ZenItem> GetVariable(const char* name, int strictness) override;
  bool SetVariable(const char* name, ZenItem* holder, bool force) override;
};
