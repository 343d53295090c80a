// Who the service is: its default name, its version, the names an
// administrator may give further instances, and the texts built from them.
#pragma once

#include "engine/foundation/text/gstr.h"

inline constexpr char kDefaultServiceName[] = "Kestro";
// The product version: the project version of the build (CMakeLists.txt).
extern const char kKestroVersion[];
inline constexpr char kKestroBuildDate[] = "Dec 14 2015";

// The marks the service leaves on files: the extended attribute holding the
// fingerprint of a file whose archive bit it cleared, and the hidden name of
// a copy that a move across file systems writes (platform/files/file_move.h). Both
// stay as they are: files, and leftovers of crashed runs, carry them.
inline constexpr char kArchiveAttributeName[] = "user.kestro.archive";
inline constexpr char kMoveCopyPrefix[] = ".kestro-move-";

// The name given on the command line, or "Kestro" when none was.
GStr ServiceNameOrDefault(const char* name);

// A service name becomes part of a unit file name and of the registry key
// path, so only letters, digits, "-", "_" and "." are accepted, at most 64 of
// them, not beginning with ".".
bool IsValidServiceName(const GStr& name);

// "<name> v 2.9.9": how the service manager lists the service.
GStr ServiceDisplayName(const GStr& name);
