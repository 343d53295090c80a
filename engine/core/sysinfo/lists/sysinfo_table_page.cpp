#include "engine/core/sysinfo/lists/sysinfo_table_page.h"

#include <strings.h>

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/errors/assertion.h"
#include "engine/foundation/codecs/markup_escapes.h"
#include "engine/values/scopes/gscope.h"

namespace {

constexpr int kSortLetters = 4;

constexpr char kTableStyle[] =
    "<style>\n"
    "table { border-collapse: collapse; }\n"
    "th { background-color: #d0d0e0; border: 1px solid #909090; font: bold 9pt Arial; }\n"
    "td { border: 1px solid #909090; font: normal 9pt Arial; padding-left: 6px; padding-right: 6px; }\n"
    "</style>\n";

}  // namespace

GGlobal& SysinfoApplication() {
  GGlobal* global = GGlobal::Current();
  G_ASSERT(global != nullptr, "sysinfo");
  return *global;
}

void BeginSysinfoTablePage(GHttpRequest& request, const char* title, const char* heading) {
  request.HttpOK("200 OK", "Content-Type: text/html");
  request.WriteString(GStr::Format("<html><head><title>%s</title>\n%s</head>\n<body bgcolor=\"#ffffff\">", title,
                                   kTableStyle));
  request.WriteString(GStr::Format("<h1><a href=\"%s/sysinfo\">Sysinfo</a>: %s</h1>\n",
                                   EscapedScriptName(request).c_str(), heading));
}

GStr ReadSysinfoInput(GHttpRequest& request, const char* name) {
  GScope* input = request.FindScope("input", nullptr);
  if (input == nullptr) return GStr();
  const refptr<ZenItem> value = input->GetVariable(name, -1);
  return value ? GStr(value->GetString()) : GStr();
}

GStr ReadSortLetters(GHttpRequest& request, const char* fallback) {
  GStr sort = ReadSysinfoInput(request, "sort");
  if (sort.IsEmpty()) return GStr(fallback);
  return sort.GetLength() > kSortLetters ? GStr(sort.c_str(), kSortLetters) : sort;
}

bool IsSysinfoInputTrue(GHttpRequest& request, const char* name) {
  return strcasecmp(ReadSysinfoInput(request, name).c_str(), "true") == 0;
}

GStr EscapedHtml(GStr text) {
  HtmlEscape(text);
  return text;
}

GStr EscapedScriptName(GHttpRequest& request) { return EscapedHtml(request.GetScriptName()); }
