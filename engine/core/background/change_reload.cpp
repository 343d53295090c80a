/*
 * Turns the names the two directory watches recorded into changes to cached objects, and deletes
 * outdated marker files. Source and marker handling both empty a watch's pending list, look each
 * name up in the cache and dirty the object found; names without one are dropped. A source object
 * is also validated at once, while a marker only sets the shared version.
 */
#include "engine/core/background/change_reload.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/trace/gtrace_module.h"
#include "engine/core/trace/thread_tracer_hooks.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/text/path_join.h"

void ReloadChangedFiles(ChangeWatch& source, GCache& cache, const GStr& source_directory, int64_t now) {
  GTraceModule trace(ThreadTracer(), "BackgroundThread::ReloadChangedFiles");
  std::set<std::string> handled;
  for (const std::string& name : source.TakePending()) {
    // One save can record a name several times; the first entry settles it, so a young file is
    // also put back only once.
    if (!handled.insert(name).second) continue;
    refptr<GCacheObj> object = cache.GetObj(name.c_str());
    if (!object) continue;
    GStr file = object->GetFilePath();
    if (file.IsEmpty()) file = JoinPath(source_directory, GStr(name.c_str() + 1));
    struct stat status;
    if (stat(file.c_str(), &status) != 0) continue;  // gone: nothing to reload
    // The age must exceed the settle time: with `now` 1000, a file written at 995 is reloaded and
    // one written at 996 waits.
    if (status.st_mtime < now - kReloadSettleSeconds) {
      object->SetDirty(true, true);
      object->Validate();
    } else {
      trace.Printf("File '%s' is still active - retrying later", name.c_str());
      // TakePending has swapped the list out, so this lands in a fresh one for the next pass and
      // doesn't prolong this loop.
      source.Repend(name);
    }
  }
}

void ProcessSharedFiles(ChangeWatch& shared, GCache& cache, const GStr& shared_directory) {
  GTraceModule trace(ThreadTracer(), "BackgroundThread::ProcessSharedFiles");
  for (const std::string& line : shared.TakePending()) {
    const std::string marker = line.substr(1);
    struct stat status;
    if (stat(JoinPath(shared_directory, GStr(marker.c_str())).c_str(), &status) != 0) continue;
    // UrlDecode works in place, so it needs a writable, terminated copy.
    std::vector<char> name(marker.begin(), marker.end());
    name.push_back('\0');
    UrlDecode(name.data());
    // Announced by another process: not announced back.
    refptr<GCacheObj> object = cache.GetObj(name.data(), nullptr, nullptr, true);
    if (!object) continue;
    object->SetDirty(true, false);
    // A marker of 32773 bytes (0x8005) gives version 5.
    object->SetSharedVersion(static_cast<int>(status.st_size & kSharedVersionMask));
  }
}

void CleanSharedDirectory(const GStr& shared_directory, int64_t now) {
  if (shared_directory.IsEmpty()) return;
  DIR* directory = opendir(shared_directory.c_str());
  if (!directory) return;
  std::vector<GStr> old;
  while (const dirent* entry = readdir(directory)) {
    const GStr path = JoinPath(shared_directory, GStr(entry->d_name));
    struct stat status;
    // lstat doesn't follow links, so symbolic links are skipped along with directories, "." and
    // "..".
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (status.st_mtime < now - kSharedMarkerLifeSeconds) old.push_back(path);
  }
  closedir(directory);
  // Deleted only after the listing is closed, so the directory doesn't change while it is read.
  for (const GStr& path : old) unlink(path.c_str());
}
