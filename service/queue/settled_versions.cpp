#include "service/queue/settled_versions.h"

#include "service/queue/file_entry.h"

void GSettledVersions::Record(const GStr& name, const struct stat& status) { versions_[name] = status; }

bool GSettledVersions::Matches(const GStr& name, const struct stat& now) {
  auto it = versions_.find(name);
  if (it == versions_.end()) return false;
  if (IsSameVersion(it->second, now)) return true;
  versions_.erase(it);
  return false;
}

bool GSettledVersions::IsAsWritten(const GStr& name, const std::string& path) {
  if (versions_.count(name) == 0) return false;
  struct stat now;
  if (lstat(path.c_str(), &now) == 0) return Matches(name, now);
  versions_.erase(name);
  return false;
}

void GSettledVersions::ForgetIfGone(const GStr& name, const std::string& path) {
  struct stat now;
  if (versions_.count(name) != 0 && lstat(path.c_str(), &now) != 0) versions_.erase(name);
}
