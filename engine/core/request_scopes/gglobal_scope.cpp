/*
 * Answers reads of engine facts by name, computing each one afresh from the current application
 * object. GetVariable lowers the name and asks EngineFact, whose null means that the name is
 * unknown. A known fact without a value must therefore come back as an undefined item, or the read
 * would be treated as an unknown name.
 */
#include "engine/core/request_scopes/gglobal_scope.h"

#include <string>

#include "engine/core/dblayer/db_layer.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/request_scopes/fact_items.h"
#include "engine/core/request_scopes/lower_name.h"
#include "engine/foundation/system/engine_version.h"
#include "engine/foundation/text/password_items.h"
#include "engine/foundation/time/gdatetime.h"
#include "engine/values/scopes/scope_errors.h"

namespace {

// The fact `name` of the engine; null for a name the scope does not know.
refptr<ZenItem> EngineFact(GGlobal& global, const std::string& name) {
  if (name == "version") return new ZenItem(kEngineVersion);
  // 0x030212 reads as 197138 in decimal.
  if (name == "versionnum") return new ZenItem(static_cast<double>(GGlobalScope::kVersionNumber), 0);
  if (name == "title") return new ZenItem("Strovane");
  if (name == "modulename") return TextOrUndef(global.GetModuleName());
  if (name == "requests") return new ZenItem(static_cast<double>(global.GetRequestCount()), 0);
  if (name == "wadinfo") {
    refptr<ZenItem> info = global.GetAppDataInfo();
    // Missing data gives an undefined item, since null would make GetVariable raise.
    return info ? new ZenItem(*info, true) : new ZenItem();
  }
  if (name == "started") {
    GDateTime started;
    started.SetTime(global.GetStartTime());
    return new ZenItem(started);
  }
  if (name == "dbsource") {
    // Without initialising: reading the fact must not connect.
    const refptr<DBLayerContext> context = global.GetDBContext(nullptr, nullptr, true);
    // The source passes through MaskPasswordItems before a page can see it. Without a context the
    // text is empty, so the fact is undefined.
    return TextOrUndef(context ? MaskPasswordItems(context->GetSource()) : GStr());
  }
  // Fetched only once the names above have failed to match; the facts below all read this one
  // object.
  const AppSettings settings = global.GetSettings();
  if (name == "sourcedir" || name == "sourcepath") return TextOrUndef(settings.source_directory);
  if (name == "userlimit") return new ZenItem(static_cast<double>(settings.user_limit), 0);
  if (name == "rfsdir" || name == "rfspath") return TextOrUndef(settings.rfs_directory);
  if (name == "logdir") return TextOrUndef(settings.log_directory);
  if (name == "requestlog" || name == "request_log") return TextOrUndef(settings.request_log_path);
  if (name == "errorlog" || name == "error_log") return TextOrUndef(settings.error_log_path);
  return nullptr;
}

}  // namespace

GGlobalScope::GGlobalScope() : GScope("global") {}

refptr<ZenItem> GGlobalScope::GetVariable(const char* name, int strictness) {
  GGlobal* global = GGlobal::Current();
  if (!global) return nullptr;
  const std::string lower = LowerName(name);
  refptr<ZenItem> fact = EngineFact(*global, lower);
  if (fact) return fact;
  // Only a negative strictness is lenient; 0 and above raise for an unknown name.
  if (strictness < 0) return new ZenItem();
  RaiseNoVariable(("global::" + lower).c_str());
}

// Refuses even a forced write, by its result and without raising.
bool GGlobalScope::SetVariable(const char*, ZenItem*, bool) { return false; }
