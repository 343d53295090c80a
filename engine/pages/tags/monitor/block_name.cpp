#include "engine/pages/tags/monitor/block_name.h"

#include <cstring>
#include <random>

#include "engine/objects/cache/cache_environment.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/tags/framework/ztag.h"

namespace {

constexpr int kRandomLimit = 32767;

int DrawNumber() {
  thread_local std::minstd_rand engine{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, kRandomLimit)(engine);
}

// The page file's path below the source directory with '/', as the page's
// cached object names it; the model name for a page without such a file.
GStr PagePath(const GPageTree& tree) {
  GStr file = tree.GetPhysicalFile();
  file.Replace('\\', '/');
  GStr source = CacheEnv().SourceDirectory();
  source.Replace('\\', '/');
  if (!source.IsEmpty() && std::strncmp(file.c_str(), source.c_str(), source.GetLength()) == 0) {
    return file.Mid(source.GetLength());
  }
  return tree.GetModelName();
}

}  // namespace

GStr DefaultBlockName(const ZTag& tag) {
  return GStr::Format("%s_%d/%d", PagePath(tag.GetTree()).c_str(), tag.GetBeginLine(), DrawNumber());
}
