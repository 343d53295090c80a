#include "service/log/linux_path.h"

#include <string>

#include "platform/registry/path_map.h"

GStr LinuxPath(const GStr& configured) {
  std::string mapped;
  if (platform::MapWindowsPath(configured.view(), mapped)) return GStr(mapped);
  GStr slashed = configured;
  slashed.Replace('\\', '/');
  return slashed;
}
