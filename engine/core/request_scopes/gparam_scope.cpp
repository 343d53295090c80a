/*
 * Looks parameters up in a catalogue that the scope takes once and then keeps for its later reads.
 */
#include "engine/core/request_scopes/gparam_scope.h"

#include <string>

#include "engine/core/global/gglobal.h"
#include "engine/core/request_scopes/lower_name.h"
#include "engine/core/thread/gthread.h"
#include "engine/values/scopes/scope_errors.h"

GParamScope::GParamScope(const char* name, bool strict, bool read_only) : GScope(name, nullptr, strict, read_only) {}

refptr<ZenItem> GParamScope::GetVariable(const char* name, int strictness) {
  // A positive strictness demands the parameter, 0 follows the scope's own setting, and a negative
  // one is lenient even in a strict scope.
  const bool strict = strictness > 0 || (strictness == 0 && IsStrict());
  GGlobal* global = GGlobal::Current();
  if (!params_ && global) params_ = global->GetParams();
  if (!params_) {
    if (!IsStrict() || strictness != 0) return nullptr;
    RaiseNoSuchVariable(GetName(), name);
  }
  if (!dependency_recorded_) {
    GThread* thread = global ? global->GetThread(false) : nullptr;
    // The flag is set only when the dependency was taken, so a read without a thread leaves it to
    // a later read.
    dependency_recorded_ = thread && thread->AddDependency("param", nullptr, nullptr);
  }
  const std::string lower = LowerName(name);
  refptr<ZenItem> found = params_->GetValue(lower.c_str());
  if (found) return new ZenItem(*found);
  if (strict) RaiseNoSuchVariable(GetName(), lower.c_str());
  return nullptr;
}

bool GParamScope::SetVariable(const char*, ZenItem*, bool) { return false; }
