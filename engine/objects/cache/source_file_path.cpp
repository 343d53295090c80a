/*
 * Maps an object's name to a path on disk and builds the error for a file that is absent.
 * SourceFileOf first turns down names that fail IsSafeSourceName, then ResolveSourceFile tries the
 * joined path as written. Only when that misses does it walk the components, listing a directory
 * where the exact spelling fails. ResolveSourceFile does not check the name itself, so that check
 * belongs before the call.
 */
#include "engine/objects/cache/source_file_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "engine/foundation/text/cp1252_chars.h"
#include "engine/objects/cache/cache_environment.h"

namespace {

// Whether `path` is there; its status goes to `found` (zeroed when not).
bool Exists(const std::string& path, struct stat* found = nullptr) {
  struct stat info {};
  struct stat* status = found ? found : &info;
  if (::stat(path.c_str(), status) == 0) return true;
  *status = {};
  return false;
}

// The entry of `directory` named `component` without regard to case; "" when
// there is none or more than one.
std::string FindNoCase(const std::string& directory, const std::string& component) {
  DIR* listing = ::opendir(directory.empty() ? "/" : directory.c_str());
  if (!listing) return std::string();
  std::string found;
  int matches = 0;
  while (const dirent* entry = ::readdir(listing)) {
    // The scan goes on after a match, because a second one makes the answer ambiguous.
    if (cp1252::EqualNoCase(entry->d_name, component)) {
      found = entry->d_name;
      ++matches;
    }
  }
  ::closedir(listing);
  return matches == 1 ? found : std::string();
}

}  // namespace

bool IsSafeSourceName(const GStr& name) {
  const std::string text = name.str();
  if (text.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == std::string::npos) end = text.size();
    // Compares whole segments: "a\..\b" is cut into "a", ".." and "b" and fails at the second,
    // while "a..b" is one segment and passes.
    if (text.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

GStr ResolveSourceFile(const GStr& directory, const GStr& name, struct stat* found) {
  std::string relative = name.str();
  while (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
  const std::string exact = directory.str() + "/" + relative;
  if (Exists(exact, found)) return GStr(exact);
  std::string path = directory.str();
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string component = relative.substr(start, end - start);
    start = end + 1;
    // Doubled or trailing slashes give empty components, which add nothing to the path.
    if (component.empty()) continue;
    if (Exists(path + "/" + component)) {
      path += "/" + component;
      continue;
    }
    const std::string match = FindNoCase(path, component);
    // `found` is still zeroed from the failed look at the exact path, as the looks inside the loop
    // do not write to it.
    if (match.empty()) return GStr(exact);
    path += "/" + match;
  }
  // The corrected path differs from the exact one, so its status has to be read anew.
  if (found) Exists(path, found);
  return GStr(path);
}

GStr SourceFileOf(const char* name) {
  const GStr directory = CacheEnv().SourceDirectory();
  if (directory.IsEmpty() || !IsSafeSourceName(GStr(name))) return GStr();
  return ResolveSourceFile(directory, GStr(name));
}

GHttpExc* FileNotFound(const GStr& name, const GStr& description) {
  refptr<GErrMsg> error = new GErrMsg('H', 15);
  error->SetAttr("url", name.c_str());
  error->SetAttr("description", description.c_str());
  return new GHttpExc(error.get());
}
