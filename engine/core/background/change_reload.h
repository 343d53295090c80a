// What the background thread does with recorded changes: reloads cached
// objects whose source files changed, applies the shared versions other
// processes announced, and clears old markers from the shared directory.
#pragma once

#include <cstdint>

#include "engine/core/background/change_watch.h"
#include "engine/core/cache/gcache.h"
#include "engine/foundation/text/gstr.h"

// A file written within this many seconds is still being saved.
inline constexpr int64_t kReloadSettleSeconds = 4;
// Markers older than this are removed when the thread starts.
inline constexpr int64_t kSharedMarkerLifeSeconds = 7 * 24 * 3600;
// A marker's size carries the object's version in its low 15 bits.
inline constexpr int64_t kSharedVersionMask = 0x7FFF;

// Every recorded source name with a cached object and a readable file is
// dirtied and brought up to date (each name once) when the file is older
// than the settle time at `now`; a younger one stays recorded. The file is
// the object's own, else the name below `source_directory`.
void ReloadChangedFiles(ChangeWatch& source, GCache& cache, const GStr& source_directory, int64_t now);

// Every recorded marker (its name URL-encodes the object's name) dirties
// its cached object and hands it the version the marker's size gives.
void ProcessSharedFiles(ChangeWatch& shared, GCache& cache, const GStr& shared_directory);

// Deletes the shared directory's entries last written more than 7 days
// before `now`.
void CleanSharedDirectory(const GStr& shared_directory, int64_t now);
