// The machine and the application's files: memory in use, free disk space,
// the content type of a file name, full paths within the application.
#include <sys/statvfs.h>

#include <cstring>
#include <string>

#include "engine/foundation/registry/gregkey.h"
#include "engine/foundation/system/heap_usage.h"
#include "engine/funcs/requests/request_handlers.h"
#include "engine/objects/cache/full_path.h"
#include "platform/registry/path_map.h"

namespace requests {

bool MemoryUsed(ZenItem& result, const PositionalArguments&) {
  result.SetNumber(static_cast<double>(GetHeapUsage()) * 1024, 0);
  return true;
}

// All free blocks of the volume, those kept for the administrator too.
bool DiskFree(ZenItem& result, const PositionalArguments& arguments) {
  std::string path;
  struct statvfs volume {};
  if (!platform::MapWindowsPath(arguments[0].GetString(), path) || statvfs(path.c_str(), &volume) != 0) {
    result.SetUndef();
    return true;
  }
  result.SetNumber(static_cast<double>(volume.f_bfree) * static_cast<double>(volume.f_frsize), 0);
  return true;
}

bool LookupContentType(ZenItem& result, const PositionalArguments& arguments) {
  const char* extension = std::strrchr(arguments[0].GetString(), '.');
  if (!extension) {
    result.SetUndef();
    return true;
  }
  GRegKey key(HKEY_CLASSES_ROOT, extension);
  const char* type = key.IsOpen() ? key.GetString("Content Type", nullptr) : nullptr;
  if (type) {
    result.SetString(type);
  } else {
    result.SetUndef();
  }
  return true;
}

bool MakeFullPathOf(ZenItem& result, const PositionalArguments& arguments) {
  const FullPath full = MakeFullPath(arguments[0].GetString(), arguments.Count() > 1 ? arguments[1].GetString() : nullptr);
  result.SetString(full.url.c_str(), full.url.GetLength());
  return true;
}

}  // namespace requests
