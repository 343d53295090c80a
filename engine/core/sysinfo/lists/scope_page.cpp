/*
 * Turns the variables of a scope into nested HTML lists. DisplayScope hands each variable to
 * AppendItem, which passes a list value to AppendList, which in turn calls AppendItem for its
 * elements; the recursion ends at values that are no lists. The markup gathers in one string that
 * is written to the request at the end.
 */
#include "engine/core/sysinfo/lists/scope_page.h"

#include "engine/core/global/gglobal.h"
#include "engine/core/request/ghttp_request.h"
#include "engine/core/sysinfo/lists/sysinfo_table_page.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/values/model/zen_list.h"
#include "engine/values/scopes/gts_scope.h"

namespace {

// Declared ahead because AppendList and AppendItem call each other.
void AppendItem(GStr& html, const GStr& name, const ZenItem& item, int depth);

// Two blanks per nesting level.
GStr Indent(int depth) { return GStr(' ', 2 * depth); }

void AppendList(GStr& html, const ZenList& list, int depth) {
  html += Indent(depth);
  html += "<ul>\n";
  for (int i = 0; i < list.GetCount(); ++i) {
    const refptr<ZenItem> element = list.GetItem(i);
    // An empty slot is skipped without a trace. An element without a name goes through with the
    // empty one, for which AppendItem leaves out the "name = " part.
    if (element) AppendItem(html, element->GetName(), *element, depth);
  }
  html += Indent(depth);
  html += "</ul>\n";
}

// One entry of a list at `depth`: its name (when it has one), its type and
// its value; a list value nests one level deeper.
void AppendItem(GStr& html, const GStr& name, const ZenItem& item, int depth) {
  html += Indent(depth);
  html += "  <li>";
  if (!name.IsEmpty()) {
    html += EscapedHtml(name);
    html += " = ";
  }
  // The precision cuts a type name after 64 characters.
  html += GStr::Format("<i>(%.64s)</i>", item.GetTypeName());
  // The list test comes first and the binary test second, so GetString is asked only of the
  // remaining types; of binary data just the length is shown.
  if (const ZenList* list = item.GetList()) {
    html += "\n";
    // A variable at depth 0 has its "<li>" after two blanks, the "<ul>" of its list value at depth
    // 1 also after two, and the elements in it after four.
    AppendList(html, *list, depth + 1);
  } else if (item.GetType() == ZEN_BINARY) {
    html += GStr::Format("[%d bytes of binary data]\n", item.GetBinaryLength());
  } else {
    html += EscapedHtml(GStr(item.GetString()));
    html += "\n";
  }
}

}  // namespace

// Without `full_page` the caller must have started the answer already and must end the page
// itself, as DisplaySession does.
void DisplayScope(GHttpRequest& request, GTSScope& scope, bool full_page) {
  const GStr name = EscapedHtml(scope.GetName());
  if (full_page) {
    request.HttpOK("200 OK", "Content-Type: text/html");
    request.WriteString(GStr::Format("<html><head><title>Sysinfo: %s scope</title></head>\n<body bgcolor=\"#ffffff\">"
                                     "<h1><a href=\"%s/sysinfo\">Sysinfo</a>: %s scope</h1>\n",
                                     name.c_str(), EscapedScriptName(request).c_str(), name.c_str()));
  }
  GStr html = "<ul>\n";
  for (const auto& [variable, holder] : scope.ListVariables()) AppendItem(html, variable, *holder, 0);
  html += "</ul>\n";
  request.WriteString(html);
  if (full_page) request.WriteString("<hr></body></html>\n");
}

void ShowAppScopePage(GHttpRequest& request, std::string_view) {
  TraceScope trace("GTSScope::Display");
  const refptr<GTSScope> scope = SysinfoApplication().GetApplicationScope();
  if (scope) {
    DisplayScope(request, *scope, true);
    return;
  }
  // Before start-up has made it there is no application scope to show.
  BeginSysinfoTablePage(request, "Sysinfo: application scope", "application scope");
  request.WriteString("No application scope.\n<hr></body></html>\n");
}
