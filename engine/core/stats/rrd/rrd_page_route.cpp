/*
 * Sorts a path into index, image or invalid by the start of its name alone; the rest of an image
 * name is left for the image parser to check.
 */
#include "engine/core/stats/rrd/rrd_page_route.h"

#include <cstring>

namespace {

bool BeginsWithNoCase(const GStr& text, const char* prefix) {
  const GStr head = text.Left(static_cast<int>(strlen(prefix)));
  return head.CompareNoCase(prefix) == 0;
}

}  // namespace

RrdPageRoute RouteRrdPage(const GStr& path) {
  const int first = path.Find('/');
  const int second = first < 0 ? -1 : path.Find('/', first + 1);
  // "/rrd/reqs-2h.png" has slashes at 0 and 4, so the name starts at 5; "/rrd" has no second one.
  const GStr name = second < 0 ? GStr("index.html") : path.Mid(second + 1);
  if (name.IsEmpty() || BeginsWithNoCase(name, "index")) return {RrdPageRoute::kIndex, name};
  for (const char* prefix : {"reqs-", "queue-", "proc-", "cpu-"}) {
    if (BeginsWithNoCase(name, prefix)) return {RrdPageRoute::kImage, name};
  }
  return {RrdPageRoute::kInvalid, name};
}
