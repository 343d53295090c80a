/*
 * Answers the XML code's questions about its surroundings from the current GGlobal, through a slot
 * where another environment can be installed. GGlobal::Current() is looked up anew on each call
 * and may be null; the answer is then false or null, so callers need no application object.
 */
#include "engine/objects/xml/xml_environment.h"

#include "common/seam_slot.h"
#include "engine/core/global/gglobal.h"

namespace {

class ApplicationXmlEnvironment : public XmlEnvironment {
 public:
  bool HasRightsTable() override {
    GGlobal* global = GGlobal::Current();
    return global && global->GetTableFlags().rights;
  }
  bool HasGroupMembersTable() override {
    GGlobal* global = GGlobal::Current();
    return global && global->GetTableFlags().group_members;
  }
  bool HasTranslationTable() override {
    GGlobal* global = GGlobal::Current();
    return global && global->GetTableFlags().translation;
  }
  refptr<GCacheObj> FindCachedObject(const char* name) override {
    GGlobal* global = GGlobal::Current();
    GCache* cache = global ? global->GetCache() : nullptr;
    return cache ? cache->GetObj(name) : nullptr;
  }
  refptr<GCTranslation> Translations() override {
    GGlobal* global = GGlobal::Current();
    return global ? global->GetTranslation() : nullptr;
  }
};

// Defined before the slot that is constructed from it, as objects in one file are initialized in
// order of definition.
ApplicationXmlEnvironment application_environment;
SeamSlot<XmlEnvironment> slot(application_environment);

}  // namespace

XmlEnvironment& XmlEnv() { return slot.Get(); }

void InstallXmlEnvironment(XmlEnvironment* environment) { slot.Install(environment); }
