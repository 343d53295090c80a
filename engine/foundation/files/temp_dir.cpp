/*
 * Chooses a directory for temporary files from the request's parameter or a candidate list. Every
 * path passes through Normalized before it is compared or returned, so different spellings of one
 * directory match. The parameter is tried first and overrides everything; the candidates follow in
 * order, and a wanted directory that none of them matches leads to a second pass without it.
 */
#include "engine/foundation/files/temp_dir.h"

#include <cstdlib>
#include <string>

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/system/directory_probes.h"
#include "engine/foundation/system/timed_file_probes.h"
#include "platform/text/codepage.h"
#include "platform/registry/path_map.h"

namespace {

constexpr int kProbeSeconds = 5;

// The form in which directories are compared and returned; "" for one that
// the path map cannot place.
GStr Normalized(const char* path) {
  std::string mapped;
  if (path == nullptr || !platform::MapWindowsPath(path, mapped)) return GStr();
  // Only one slash goes, and never that of "/", which would become the empty "no directory" value.
  if (mapped.size() > 1 && mapped.back() == '/') mapped.pop_back();
  return GStr(mapped);
}

GStr RequestTempDir() {
  ThreadErrorState* state = CurrentThreadErrorState();
  if (state == nullptr || !state->request) return GStr();
  return Normalized(state->request->GetParam("tmpdir").c_str());
}

}  // namespace

std::vector<GStr> DefaultTempDirCandidates() {
  std::vector<GStr> candidates;
  for (const char* variable : {"TMPDIR", "TEMP", "TMP"}) {
    const char* value = getenv(variable);
    // The environment is read as UTF-8, while engine text is in code page 1252.
    if (value != nullptr && *value != '\0') candidates.emplace_back(platform::Utf8ToCp1252(value));
  }
  candidates.emplace_back("/var/tmp");
  candidates.emplace_back("/tmp");
  return candidates;
}

GStr GetTempDir(const char* wanted) { return GetTempDir(wanted, DefaultTempDirCandidates()); }

GStr GetTempDir(const char* wanted, const std::vector<GStr>& candidates) {
  const GStr want = Normalized(wanted);
  // A wanted path that cannot be mapped gives an empty `want`, which matches nothing because empty
  // directories are refused first.
  const auto acceptable = [&](const GStr& directory) {
    return !directory.IsEmpty() && (wanted == nullptr || directory == want);
  };
  // A "tmpdir" that names a directory is the only temporary directory: a
  // wanted one elsewhere (a name in /tmp) is not acceptable then.
  const GStr parameter = RequestTempDir();
  if (!parameter.IsEmpty() && IsDirectory(parameter.c_str(), kProbeSeconds)) return parameter;
  for (const GStr& candidate : candidates) {
    const GStr directory = Normalized(candidate.c_str());
    // The text comparison comes first, so candidates that cannot match are not probed on disk.
    if (acceptable(directory) && IsDirWritable(directory.c_str())) return directory;
  }
  // Recurses at most once, as the inner call has nothing wanted and either returns or throws.
  if (wanted != nullptr) return GetTempDir(nullptr, candidates);
  refptr<GErrMsg> error = new GErrMsg('R', 13);
  error->SetAttr("func", "GetTempDir");
  throw new GFuncExc(error);
}
