// The reader of packaged application data files: an application installed
// as one file of pre-built cached objects instead of a source directory.
//
// The file: three header lines of free text; the format version (20 to 34)
// and "@"; from there on every byte scrambled (cstreambuf, keyed with the
// instance's "datafile key" and the three lines) and, above version 20, one
// zlib stream; the rest of the version line; above version 20 five lines
// of information (application name, build time, host, user, engine
// version); the object count and "@"; per object its class name, ":", its
// record (the cached object's Write) and one separator byte; one byte and
// the line "--WAD::END--". Version 20 ends the scrambling after the last
// separator byte.
//
// Every object read is entered into the cache in place of one of its name:
// expired, not dirty and without a file, so it keeps its data for good. The
// classes of the table marked kDropped are read and dropped: the engine
// rebuilds such objects at run time. Every damage to the file, a broken zlib
// stream included, raises C005 "Invalid application data" with a detail
// text; the objects read before it stay in the cache.
//
// Threads: runs under the cache's mutex (EngineCache::Read).
#pragma once

#include <iosfwd>
#include <span>

#include "common/refptr.h"
#include "engine/core/cache/gcache.h"
#include "engine/foundation/text/gstr.h"
#include "engine/objects/cache/cached_object.h"
#include "engine/objects/cache/engine_cache.h"

// One class a data file may hold, by the name written before its records
// (compared with case).
struct DataFileClass {
  enum Role { kObject, kErrors, kTranslations, kComponents, kDropped };
  const char* name;
  // Builds an empty object of the class and reads its record.
  refptr<CachedObject> (*read)(std::istream& in);
  Role role;
};

// Installs ReadAppData with these classes for every cache; they must outlive
// their use. Call at start-up.
void InstallDataFileClasses(std::span<const DataFileClass> classes);

// Reads the file open on `fd` (at its start) into `cache`.
AppDataContents ReadAppData(EngineCache& cache, int fd, const GStr& key_material);
