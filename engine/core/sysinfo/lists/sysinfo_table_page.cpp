/*
 * Builds the common start of the list pages and reads and escapes the texts they use.
 * BeginSysinfoTablePage answers the request and writes the head, which SysinfoPageHead puts
 * together from SysinfoHead and the heading; the calling page then adds its body and the closing
 * tags.
 */
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"

#include <strings.h>

#include "engine/core/global/gglobal.h"
#include "engine/core/input_option/input_option.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/codecs/markup_escapes.h"

namespace {

// A longer sort option is cut, which bounds the columns compared for each pair of rows.
constexpr int kSortLetters = 4;

// The page up to its body: the title and the tables' style sheet (the
// second `%s` takes the cells' extra declarations).
constexpr char kHead[] =
    "<html><head><title>%s</title>\n"
    "<style>\n"
    "table { border-collapse: collapse; }\n"
    "th { background-color: #d0d0e0; border: 1px solid #909090; font: bold 9pt Arial; }\n"
    "td { border: 1px solid #909090; font: normal 9pt Arial; padding-left: 6px; padding-right: 6px;%s }\n"
    "</style>\n"
    "</head>\n";
// The body's start: the link to the overview and the heading.
constexpr char kHeading[] = "<body bgcolor=\"#ffffff\"><h1><a href=\"%s/sysinfo\">Sysinfo</a>: %s</h1>\n";

// The text follows the last declaration of the `td` rule directly, hence its leading blank.
const char* CellExtras(SysinfoCellAlignment cells) {
  return cells == SysinfoCellAlignment::kTop ? " vertical-align: top;" : "";
}

}  // namespace

// The check must stand before the dereference, since outside an application Current can answer
// null.
GGlobal& SysinfoApplication() {
  GGlobal* global = GGlobal::Current();
  G_ASSERT(global != nullptr, "sysinfo");
  return *global;
}

GStr SysinfoHead(const char* title, SysinfoCellAlignment cells) { return GStr::Format(kHead, title, CellExtras(cells)); }

GStr SysinfoPageHead(GHttpRequest& request, const char* title, const char* heading, SysinfoCellAlignment cells) {
  GStr head = SysinfoHead(title, cells);
  head.AppendFormat(kHeading, EscapedScriptName(request).c_str(), heading);
  return head;
}

// Call it once, before anything else is written: it sends the status and the content type ahead of
// the body.
void BeginSysinfoTablePage(GHttpRequest& request, const char* title, const char* heading) {
  request.HttpOK("200 OK", "Content-Type: text/html");
  request.WriteString(SysinfoPageHead(request, title, heading, SysinfoCellAlignment::kMiddle));
}

// "nrpcx" becomes "nrpc". The letters are not checked against the columns here, and `fallback` is
// returned uncut.
GStr ReadSortLetters(GHttpRequest& request, const char* fallback) {
  GStr sort = InputOption(request, "sort");
  if (sort.IsEmpty()) return GStr(fallback);
  return sort.GetLength() > kSortLetters ? GStr(sort.c_str(), kSortLetters) : sort;
}

// Any other text, "1" and "yes" included, counts as false.
bool IsSysinfoInputTrue(GHttpRequest& request, const char* name) {
  return strcasecmp(InputOption(request, name).c_str(), "true") == 0;
}

// HtmlEscape works in place, so the by-value parameter serves as the working copy.
GStr EscapedHtml(GStr text) {
  HtmlEscape(text);
  return text;
}

GStr EscapedScriptName(GHttpRequest& request) { return EscapedHtml(request.GetScriptName()); }
