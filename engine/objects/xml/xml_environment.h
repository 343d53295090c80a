// What the engine's XML trees and models ask of the application around
// them: which of its tables exist, its cached objects (the rights), and its
// translation table.
//
// The application object in use answers by default (without one: no rights
// table, no cache, no translations). Tests install their own.
#pragma once

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/core/cache/gcache_obj.h"

class XmlEnvironment {
 public:
  virtual ~XmlEnvironment() = default;

  // Whether the application's database has the table "rights".
  virtual bool HasRightsTable() = 0;
  // ... "group_members" and "translation".
  virtual bool HasGroupMembersTable() = 0;
  virtual bool HasTranslationTable() = 0;
  // The object cache's object `name`, or null.
  virtual refptr<GCacheObj> FindCachedObject(const char* name) = 0;
  // The translation table, brought up to date when it is dirty; null when
  // the application has none.
  virtual refptr<GCTranslation> Translations() = 0;
};

// The installed environment, else the application's.
XmlEnvironment& XmlEnv();
// Installs an environment (null: the application's again). It must outlive
// its use.
void InstallXmlEnvironment(XmlEnvironment* environment);
