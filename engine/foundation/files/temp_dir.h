// The directory for temporary files, and whether a directory is one.
#pragma once

#include <vector>

#include "engine/foundation/text/gstr.h"

// The temporary directory:
//   1. the application parameter "tmpdir" of the request the thread serves,
//      when it is an existing directory: then it is the only one, whatever
//      is wanted;
//   2. else the candidates (by default DefaultTempDirCandidates()): the
//      first in which a file can be created (IsDirWritable).
// With `wanted`, only a directory equal to it counts, and when none does the
// default choice (GetTempDir(null)) is returned: so GetTempDir(d) is d only
// when d is an acceptable temporary directory, which callers use to check
// that a file lies in it. Paths are compared byte for byte once each went
// through the path map ("\" as "/", drive letters and shares mapped) and lost
// one trailing "/"; the result has that form.
// Without any: a GFuncExc with R013 "Cannot find a suitable tmpdir".
GStr GetTempDir(const char* wanted = nullptr);
GStr GetTempDir(const char* wanted, const std::vector<GStr>& candidates);

// TMPDIR, TEMP and TMP from the environment (those set and not empty), then
// "/var/tmp" and "/tmp".
std::vector<GStr> DefaultTempDirCandidates();
