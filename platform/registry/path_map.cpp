/*
 * Translates Windows paths by looking up the longest matching prefix among the values of one
 * registry key. SetPathMapKey publishes the split key path, and MapWindowsPath takes that path and
 * a store snapshot for each drive or share path, so edits to the mappings take effect without a
 * restart.
 */
#include "platform/registry/path_map.h"

#include <cctype>
#include <memory>
#include <mutex>

#include "platform/base/last_error.h"
#include "platform/registry/registry_text.h"

namespace platform {
namespace {

struct KeyState {
  std::mutex mutex;
  std::shared_ptr<const std::vector<std::string>> path;  // null: no key
};

// Never destroyed: a share mount cut off at its time limit goes on in a
// thread of its own and may map its path while the process exits.
KeyState& Key() {
  static auto* state = new KeyState;
  return *state;
}

// Only the pointer is copied under the lock. SetPathMapKey replaces the vector and never edits a
// published one, so the caller can go on reading its copy unlocked.
std::shared_ptr<const std::vector<std::string>> KeyPath() {
  KeyState& key = Key();
  std::lock_guard lock(key.mutex);
  return key.path;
}

bool IsDrivePath(std::string_view path) {
  // The cast matters: isalpha is undefined for negative values, which a plain char above 127 may
  // be.
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

bool IsUncPath(std::string_view path) { return path.starts_with("\\\\"); }

// Whether `prefix` begins `path` (case aside) up to a component boundary.
bool MatchesPrefix(std::string_view path, std::string_view prefix) {
  if (prefix.empty() || path.size() < prefix.size()) return false;
  if (FoldRegistryName(path.substr(0, prefix.size())) != FoldRegistryName(prefix)) return false;
  // A prefix that ends in a separator already stands at a boundary, so "D:\" matches "D:\data"
  // although the next character is "d".
  if (path.size() == prefix.size() || prefix.back() == '\\' || prefix.back() == '/') return true;
  char next = path[prefix.size()];
  return next == '\\' || next == '/' || prefix.back() == ':';  // "D:x" is relative to D:'s directory
}

std::string Slashed(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace

void SetPathMapKey(std::string_view key) {
  auto key_path = std::make_shared<std::vector<std::string>>();
  std::string error;
  // Parsed outside the lock; an invalid key resets the pointer to null, which drops an earlier
  // mapping too.
  const bool valid = SplitRegistryPath(key, *key_path, error);
  KeyState& state = Key();
  std::lock_guard lock(state.mutex);
  state.path = valid ? std::move(key_path) : nullptr;
}

bool MapWindowsPath(std::string_view path, std::string& out, RegistryStore& store) {
  if (!IsDrivePath(path) && !IsUncPath(path)) {
    out = Slashed(path);
    return true;
  }
  std::shared_ptr<const std::vector<std::string>> key_path = KeyPath();
  std::shared_ptr<const RegNode> view = store.Snapshot();
  const RegNode* key = key_path ? view->Find(*key_path) : nullptr;
  const RegValue* best = nullptr;
  for (size_t i = 0; key && i < key->values().size(); ++i) {
    const RegValue& value = key->values()[i];
    if (value.type != kRegSz || !MatchesPrefix(path, value.name)) continue;
    // The strict comparison keeps the first of two equally long matches. With "\\fs1" and
    // "\\fs1\data" both mapped, "\\fs1\data\in" uses the second.
    if (!best || value.name.size() > best->name.size()) best = &value;
  }
  if (!best) {
    SetLastError(IsUncPath(path) ? kErrorBadNetPath : kErrorPathNotFound);
    return false;
  }
  // Going through c_str() cuts the data at its first NUL, so the REG_SZ terminator does not end up
  // inside the path.
  std::string directory(best->data.c_str());
  std::string rest = Slashed(path.substr(best->name.size()));
  while (!directory.empty() && directory.back() == '/') directory.pop_back();
  // With "D:" mapped to "/srv/d/", "D:\data\in" leaves "/data/in" and gives "/srv/d/data/in". The
  // slash is added for prefixes such as "D:\" and for "D:x", whose rest starts without one.
  if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');
  // A directory of "/" has been stripped to nothing by now, so a bare "D:" mapped to it needs its
  // "/" back.
  out = directory.empty() && rest.empty() ? "/" : directory + rest;
  return true;
}

}  // namespace platform
