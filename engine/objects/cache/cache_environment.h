// What the cached objects and the object cache ask of the engine around
// them: the engine clock, the instance's directories, the re-reading of a
// table's metadata, the catalogues behind per-user object names, and the
// file system.
//
// The application object in use answers by default (without one: the
// platform clock, no directories, nothing to re-read). Tests install their
// own environment to set the clock and the directories, and to inject file
// system faults.
#pragma once

#include <cstdint>

#include "common/refptr.h"
#include "engine/core/cache/cached_catalogues.h"
#include "engine/core/cache/gcache.h"
#include "engine/foundation/text/gstr.h"
#include "platform/files/file_system.h"

class CacheEnvironment {
 public:
  virtual ~CacheEnvironment() = default;

  // The engine clock: seconds since the epoch.
  virtual int64_t Now() = 0;
  // The instance's source and shared directories; "" when not set.
  virtual GStr SourceDirectory() = 0;
  virtual GStr SharedDirectory() = 0;
  // Re-reads the metadata of `table` in every database context.
  virtual void ReinitTable(const char* table) = 0;
  // The application's object cache; null when there is none.
  virtual GCache* ApplicationCache() = 0;
  // Whether per-user object names carry the identity (the application has
  // identities) and the language (it has translations); the identities.
  virtual bool IdentitiesInUse() = 0;
  virtual bool TranslationsOn() = 0;
  virtual refptr<GCIdentity> Identities() = 0;
  // The translation table, brought up to date; null without one.
  virtual refptr<GCTranslation> Translations() = 0;
  // Where object files and touch files are read and written.
  virtual platform::FileSystem& Files() = 0;
  // Whether the application runs from a packaged application data file:
  // its objects then never change.
  virtual bool RunsFromDataFile() = 0;
};

// The installed environment, else the application's.
CacheEnvironment& CacheEnv();
// Installs an environment (null: the application's again). It must outlive
// its use.
void InstallCacheEnvironment(CacheEnvironment* environment);
