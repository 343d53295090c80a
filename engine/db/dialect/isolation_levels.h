// Transaction isolation levels: the ODBC bits and the names configuration and
// templates use for them.
//
// Levels: 1 read uncommitted, 2 read committed, 4 repeatable read,
// 8 serializable, 32 snapshot (Microsoft SQL Server's own level, set through
// its connection option 1227). Names compare without regard to case. The
// display name of level 1 is spelled "uncommited", as messages and the
// system pages have always shown it.
#pragma once

#include <cstdint>

#include "engine/foundation/text/gstr.h"

inline constexpr int32_t kIsolationUncommitted = 1;
inline constexpr int32_t kIsolationCommitted = 2;
inline constexpr int32_t kIsolationRepeatable = 4;
inline constexpr int32_t kIsolationSerializable = 8;
inline constexpr int32_t kIsolationSnapshot = 32;

// The level of a name ("uncommitted", "committed", "repeatable",
// "serializable", "snapshot"); -1 for any other name.
int32_t IsolationLevelFromName(const char* name);

// "uncommited", "committed", "repeatable", "serializable", "snapshot", or
// the number ("%ld") for any other level.
GStr IsolationLevelName(int32_t level);
