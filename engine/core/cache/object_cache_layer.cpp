/*
 * Gives the engine core a working layer before any is installed: ObjectCache() returns the slot's
 * layer, at first an absent one whose MakeCache builds an EmptyCache. Nothing is stored there, so
 * each call is answered on its own.
 */
#include "engine/core/cache/object_cache_layer.h"

#include "common/seam_slot.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/application_hooks.h"

namespace {

// The cache without a cached-objects subsystem: nothing is found or kept.
class EmptyCache : public GCache {
 public:
  // An object made with a factory is handed out, but not kept.
  refptr<GCacheObj> GetObj(const char* name, GCacheObj::Factory factory, const char* file, bool) override {
    // Tested before the factory runs, so a factory never receives a null or empty name.
    if (!name || !*name || !factory) return nullptr;
    // Two lookups of one name give two separate objects.
    return factory(name, file);
  }
  void InsertObj(GCacheObj*) override {}
  void SetDirty(const char*) override {}
  void SetDirty(const std::vector<GStr>&) override {}
  void IncSharedVersion(const char*) override {}
  void SetAllDirty() override {}
  int SetAllExpired() override { return 0; }
  bool SetExpired(const char*) override { return false; }
  refptr<ZenItem> ListObjects(const char*, const ZenRegexp*) override {
    // SetList makes the result an empty list value rather than null.
    refptr<ZenItem> list = new ZenItem();
    list->SetList();
    return list;
  }
  void GC() override {}
  GStr Display(GHttpRequest&, const char*) override { return "<p>The cache holds no objects.</p>\n"; }

  [[noreturn]] AppDataContents Read(int, const GStr&) override {
    constexpr char kDetail[] = "This engine has no reader of application data files.";
    // Should the hook return, or no application exist, the throw below still keeps the
    // [[noreturn]] promise.
    if (ApplicationHooks* application = Application()) application->ThrowInvalidDataFile(kDetail);
    refptr<GErrMsg> error = new GErrMsg('C', 5);
    error->AddDebugInfo(kDetail);
    // Thrown as a pointer, so handlers must catch GFatalExc*.
    throw new GFatalExc(error);
  }
};

class AbsentObjectCache : public ObjectCacheLayer {
 public:
  std::unique_ptr<GCache> MakeCache() override { return std::make_unique<EmptyCache>(); }
  refptr<GCacheObj> MakePlainObject(const char*, const char*) override { return nullptr; }
};

// Must stand before `slot`, whose constructor takes it: globals of one file are initialised in
// order of declaration.
AbsentObjectCache absent_layer;
SeamSlot<ObjectCacheLayer> slot(absent_layer);

}  // namespace

ObjectCacheLayer& ObjectCache() { return slot.Get(); }

void InstallObjectCache(ObjectCacheLayer* layer) { slot.Install(layer); }
