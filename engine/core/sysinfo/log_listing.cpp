/*
 * Lists one directory as an HTML table. WriteLogListing has ListDirectory read and sort the
 * entries, then writes the page around one Row per entry. The row links are relative, so the page
 * must be requested under an address that ends in '/'.
 */
#include "engine/core/sysinfo/log_listing.h"

#include <vector>

#include "engine/core/sysinfo/find_data.h"
#include "engine/core/sysinfo/sysinfo_input.h"
#include "engine/foundation/codecs/url_codec.h"
#include "engine/foundation/display/display_formats.h"
#include "engine/foundation/display/sort_link.h"
#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/time/gtime.h"

namespace {

// The name is needed in two forms: URL-encoded for the link and HTML-escaped for the text.
GStr Row(const FindData& entry) {
  GStr link = entry.name;
  UrlEncode(link);
  const GStr name = EscapedHtml(entry.name);
  const GStr size = entry.directory ? GStr("DIR  ") : FormatSize(static_cast<double>(entry.size));
  const GStr modified = GTime(entry.write_time).Format("%Y-%m-%d %H:%M:%S");
  // A directory "old" gets the link "old/" and the text "old/", so a click reaches its listing
  // without a redirect; a file gets neither slash.
  return GStr::Format(
      "<tr><td><a href=\"%s%s\">%s%s</td><td align=\"right\">%s</td><td>%s</td></tr>\n", link.c_str(),
      entry.directory ? "/" : "", name.c_str(), entry.directory ? "/</a>" : "</a> ", size.c_str(), modified.c_str());
}

}  // namespace

void WriteLogListing(GHttpRequest& request, const GStr& directory, const GStr& sub_path) {
  GStr sort = InputOption(request, "sort").Left(4);
  if (sort.IsEmpty()) sort = "n";
  std::vector<refptr<FindData>> entries;
  // Reads the directory before the answer starts, so a failure can still be reported as an error
  // instead of breaking off a half-written page.
  if (!ListDirectory(directory, sort.c_str(), entries)) {
    // The exception is thrown as a pointer, so a handler has to catch a pointer.
    refptr<GErrMsg> error = new GErrMsg('C', 3);
    error->SetAttr("dir", directory.c_str());
    throw new GFatalExc(error.get());
  }
  request.HttpOK("200 OK", "Content-Type: text/html");
  const GStr heading = GStr::Format("Log%s Directory", EscapedHtml(sub_path).c_str());
  request.WriteString(TablePageHead(request, heading.c_str(), heading.c_str()));
  request.WriteString("<br><table cellspacing=\"0\" cellpadding=\"2\">\n");
  request.WriteString(GStr::Format("<tr><th>%s</th><th>%s</th><th>%s</th></tr>\n",
                                   SortLink("Filename", 'n', sort.c_str(), "").c_str(),
                                   SortLink("Size", 's', sort.c_str(), "").c_str(),
                                   SortLink("Modified", 'm', sort.c_str(), "").c_str()));
  for (const refptr<FindData>& entry : entries) request.WriteString(Row(*entry));
  request.WriteString("</table>\n<br>\n<hr></body></html>\n");
}
