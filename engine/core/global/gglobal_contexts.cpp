// The database contexts: the default one (configured by name in the
// settings, kept apart) and the named ones, made on first use through the
// database layer, and their tables.
#include <mutex>
#include <vector>

#include "engine/core/global/gglobal.h"
#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/trace_hooks.h"

refptr<DBLayerContext> GGlobal::GetDBContext(const char* name, const char* connection_string, bool no_init) {
  GTraceModule trace(ThreadTracer(), "GGlobal::GetDBContext", "context='%s'", name ? name : "(null)");
  const GStr default_name = ReadMember(settings_.default_context);
  GStr key(name ? name : "");
  if (!name || key.CompareNoCase("default") == 0) {
    if (default_name.IsEmpty()) return nullptr;
    trace.Printf("Using the default context '%.128s'", default_name.c_str());
    key = default_name;
  }
  key.MakeLower();

  refptr<DBLayerContext> context = !default_name.IsEmpty() && key.CompareNoCase(default_name.c_str()) == 0
                                       ? MakeDefaultContext(key, connection_string, no_init)
                                       : FindOrMakeContext(key, connection_string, no_init);
  if (!context) return nullptr;
  context->CheckSanity();
  if (context->IsValid() || no_init) return context;
  refptr<GErrMsg> error = new GErrMsg('D', 15);
  error->SetAttr("context", key);
  throw new GFatalExc(error);
}

// Made while the global mutex is held, in rounds of one second each.
refptr<DBLayerContext> GGlobal::MakeDefaultContext(const GStr& key, const char* connection_string, bool no_init) {
  for (;;) {
    if (DBLayerContext* existing = default_context_.load(std::memory_order_acquire)) return existing;
    GMutex::GLock lock(GetMutex(), kDefaultContextRoundMs);
    if (!lock || default_context_.load(std::memory_order_acquire)) continue;
    refptr<DBLayerContext> made =
        Database().MakeContext(GetDBEnv(), GetSettings().contexts_key, key.c_str(), connection_string, !no_init);
    if (!made) return nullptr;
    if (!no_init) made->Init(nullptr);
    made->SetSanityBackup();
    made->AddRef();  // the member's reference, released by the destructor
    default_context_.store(made.get(), std::memory_order_release);
    return made;
  }
}

refptr<DBLayerContext> GGlobal::FindOrMakeContext(const GStr& key, const char* connection_string, bool no_init) {
  GMutex::GLock lock(GetMutex(), global_wait_ms_);
  if (!lock) ThrowMutexTimeout("global", __LINE__);
  for (const refptr<DBLayerContext>& known : contexts_) {
    if (known->GetName() == key) return known;
  }
  refptr<DBLayerContext> context =
      Database().MakeContext(GetDBEnv(), GetSettings().contexts_key, key.c_str(), connection_string, !no_init);
  if (!context) return nullptr;
  if (!no_init) context->Init(FindPartner(*context));
  TraceLine("adding DBContext '%s' to hash ", context->GetName().c_str());
  contexts_.push_back(context);
  context->SetSanityBackup();
  return context;
}

// The first context of the same data source (compared without regard to
// case; contexts without one share too): the default, then the named ones in
// the order they were made. The caller holds the global mutex.
DBLayerContext* GGlobal::FindPartner(const DBLayerContext& context) {
  const GStr source = context.GetSource();
  if (DBLayerContext* default_context = default_context_.load(std::memory_order_acquire)) {
    if (default_context->GetSource().CompareNoCase(source.c_str()) == 0) return default_context;
  }
  for (const refptr<DBLayerContext>& known : contexts_) {
    if (known->GetSource().CompareNoCase(source.c_str()) == 0) return known.get();
  }
  return nullptr;
}

refptr<DBLayerTable> GGlobal::GetDBTable(const char* table, const char* context, bool must_exist) {
  refptr<DBLayerContext> found = GetDBContext(context, nullptr, false);
  return found ? found->DBTable(table, must_exist, false) : nullptr;
}

void GGlobal::InitAllTables(bool flag) {
  if (refptr<DBLayerContext> default_context = GetDBContext(nullptr, nullptr, false)) {
    default_context->InitAllTables(flag);
  }
  std::vector<refptr<DBLayerContext>> named;
  {
    GMutex::GLock lock(GetMutex(), global_wait_ms_);
    if (!lock) ThrowMutexTimeout("global", __LINE__);
    named = contexts_;
  }
  for (const refptr<DBLayerContext>& context : named) context->InitAllTables(flag);
}
