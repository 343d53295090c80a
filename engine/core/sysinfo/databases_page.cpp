// The database contexts page: the default context and every named one, each
// with the block its database layer draws. A POSTed "flush" with the page's
// token drops them all and makes the default one again.
#include <vector>

#include "engine/core/dblayer/db_layer.h"
#include "engine/core/global/gglobal.h"
#include "engine/core/sysinfo/sysinfo_input.h"
#include "engine/core/sysinfo/sysinfo_pages.h"
#include "engine/foundation/hooks/trace_hooks.h"

// The contexts are looked up after the flush, so the listing shows what exists once it is done.
// The default context's name is written before it.
void DisplayDatabases(GHttpRequest& request, std::string_view) {
  TraceScope trace("GGlobal::DisplayDatabases");
  GGlobal& global = *GGlobal::Current();
  request.HttpOK("200 OK", "Content-Type: text/html");
  request.WriteString(TablePageHead(request, "Database Contexts", "Database Contexts"));
  request.WriteString(GStr::Format("Default: '%s'<br>\n", EscapedHtml(Database().GetDefaultContextName()).c_str()));
  if (InputIs(request, "flush", "true") && IsAdminPost(request)) {
    TraceLine("Flushing all database contexts");
    global.FlushDBContexts();
  }
  // The references taken here keep the contexts alive until the page is finished, even if they are
  // dropped elsewhere meanwhile.
  const refptr<DBLayerContext> default_context = global.FindDefaultContext();
  const std::vector<refptr<DBLayerContext>> named = global.GetNamedContexts();
  request.WriteString(GStr::Format("%d named contexts.<p>\n\n", static_cast<int>(named.size())));
  request.WriteString(AdminFormStart(request) +
                      "<input type=\"hidden\" name=\"flush\" value=\"true\">\n<input type=\"submit\" "
                      "value=\"Flush all contexts now!\">\n</form><br>\n\n");
  // Both values are read once and passed unchanged to each context's Display; this function does
  // not interpret the details text.
  const GStr details = InputOption(request, "details");
  const GStr page_url = request.GetURL(false);
  if (default_context) {
    default_context->CheckSanity();
    request.WriteString(default_context->Display(0, details, page_url));
  }
  // Named contexts count from 1 because the default one is drawn as 0. Two named contexts get 1
  // and 2, also when there is no default context.
  int index = 1;
  for (const refptr<DBLayerContext>& context : named) {
    context->CheckSanity();
    request.Flush(false, false);
    request.WriteString(context->Display(index++, details, page_url));
  }
  request.WriteString("<hr></body></html>\n");
}
