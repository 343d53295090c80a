/*
 * Builds the path and query that describe a file to its receiver, from the section's URL and the
 * queue entry.
 */
#include "service/delivery/file_info_query.h"

#include <algorithm>

#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/time/gtime.h"

namespace {

GStr NameSent(const GStr& relative_name, bool preservedirs) {
  // Without a "/" ReverseFind gives -1, so Mid(0) keeps the whole name; "sub/a.txt" becomes
  // "a.txt".
  if (!preservedirs) return relative_name.Mid(relative_name.ReverseFind('/') + 1);
  GStr name = relative_name;
  name.Replace('/', '\\');
  return name;
}

}  // namespace

GStr FileInfoQuery(const GStr& extra, const GStr& relative_name, bool preservedirs, time_t mtime, int32_t retry,
                   bool disablefileinfo) {
  if (disablefileinfo) return extra;
  GStr name = NameSent(relative_name, preservedirs);
  // The separators are replaced before the encoding, so "sub/a b" is sent as "sub%5Ca%20b".
  UrlEncode(name);
  GStr query = extra;
  query += extra.IsEmpty() ? "?" : "&";
  query += "filename=";
  query += name;
  query += GTime(mtime).Format("&mtime=%Y-%m-%d+%H:%M:%S");
  query.AppendFormat("&retry=%d", retry);
  return query;
}

GStr RequestPath(const GSectionConfig& section, const GFileEntry& entry) {
  // The current try is already counted: the first delivery has tries 1 and sends retry=0. The
  // lower bound keeps an entry with no counted try from sending -1.
  return section.destination.path + FileInfoQuery(section.destination.extra, entry.name, section.preservedirs,
                                                  entry.status.st_mtim.tv_sec, std::max(entry.tries - 1, 0),
                                                  section.disablefileinfo);
}
