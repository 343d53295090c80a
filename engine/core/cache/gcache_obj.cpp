#include "engine/core/cache/gcache_obj.h"

#include "engine/foundation/codecs/markup_escapes.h"

GStr GCacheObj::Display() {
  GStr name = GetName();
  GStr file = GetFilePath();
  HtmlEscape(name);
  HtmlEscape(file);
  GStr page = GStr::Format(
      "<html><head><title>Sysinfo: Cache Object</title></head>\n<body bgcolor=\"#ffffff\"><h1>Cache Object "
      "'%s'</h1>\n<pre>\n",
      name.c_str());
  page.AppendFormat("%-20s %s\n", "File:", file.c_str());
  page.AppendFormat("%-20s %s\n", "Dirty:", IsDirty() ? "yes" : "no");
  page.AppendFormat("%-20s %s\n", "Cacheable:", IsCacheable() ? "yes" : "no");
  page.AppendFormat("%-20s %d\n", "Load state:", GetLoadState());
  return page;
}
