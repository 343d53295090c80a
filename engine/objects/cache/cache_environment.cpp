/*
 * Answers the cache's questions about its surroundings from the application object in use, and
 * lets another environment take that place. CacheEnv returns whatever the slot holds, with
 * ApplicationEnvironment as the default. Its methods, Files aside, look up GGlobal::Current() on
 * every call instead of keeping a pointer, so they follow a change of application and fall back to
 * a neutral answer without one.
 */
#include "engine/objects/cache/cache_environment.h"

#include "common/seam_slot.h"
#include "engine/core/global/gglobal.h"
#include "platform/time/clock.h"

namespace {

class ApplicationEnvironment : public CacheEnvironment {
 public:
  int64_t Now() override {
    GGlobal* global = GGlobal::Current();
    return global ? global->GetClock() : platform::CurrentClock().NowSeconds();
  }
  GStr SourceDirectory() override {
    GGlobal* global = GGlobal::Current();
    return global ? global->GetSettings().source_directory : GStr();
  }
  GStr SharedDirectory() override {
    GGlobal* global = GGlobal::Current();
    return global ? global->GetSettings().shared_directory : GStr();
  }
  void ReinitTable(const char* table) override {
    if (GGlobal* global = GGlobal::Current()) global->ReinitTable(table);
  }
  bool RunsFromDataFile() override {
    GGlobal* global = GGlobal::Current();
    // Without an application this is false, as with an empty data_file setting.
    return global && !global->GetSettings().data_file.IsEmpty();
  }
  GCache* ApplicationCache() override {
    GGlobal* global = GGlobal::Current();
    return global ? global->GetCache() : nullptr;
  }
  bool IdentitiesInUse() override {
    GGlobal* global = GGlobal::Current();
    return global && global->GetTableFlags().identities;
  }
  bool TranslationsOn() override {
    GGlobal* global = GGlobal::Current();
    return global && global->GetTableFlags().translation;
  }
  refptr<GCIdentity> Identities() override {
    GGlobal* global = GGlobal::Current();
    return global ? global->GetIdentities() : nullptr;
  }
  refptr<GCTranslation> Translations() override {
    GGlobal* global = GGlobal::Current();
    return global ? global->GetTranslation() : nullptr;
  }
  platform::FileSystem& Files() override { return platform::RealFileSystem(); }
};

ApplicationEnvironment application_environment;
// Must stay below application_environment: objects of one source file are constructed in order,
// and the slot is given a reference to it.
SeamSlot<CacheEnvironment> slot(application_environment);

}  // namespace

CacheEnvironment& CacheEnv() { return slot.Get(); }

void InstallCacheEnvironment(CacheEnvironment* environment) { slot.Install(environment); }
