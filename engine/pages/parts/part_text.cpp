// Writing a part's own text with its references expanded, in the part's
// quoting.
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/model/zen_item.h"

int GPagePart::ResolveQuoting(GHttpRequest& request) const {
  const GStr name = GetDefaultQuoting();
  int quoting = ZenEncodingFromName(name.c_str());
  if (quoting >= 0) return quoting;
  // A quoting given as a reference ("$input::q") names its keyword once expanded.
  quoting = ZenEncodingFromName(ExpandText(request, name, 0, false).c_str());
  if (quoting >= 0) return quoting;
  refptr<GErrMsg> error = new GErrMsg('S', 4);
  error->SetAttr("expression", name.c_str());
  error->SetAttr("errmsg", "Unknown default_quoting specified!");
  throw new GFatalExc(error.get());
}

void GPagePart::WriteText(GHttpRequest& request) {
  GThread* thread = request.GetThread();
  if (thread) thread->SetPagePart(this);
  const int quoting = ResolveQuoting(request);
  const char* text = text_.c_str();
  int written = 0;
  for (const GPartMarker& marker : markers_) {
    if (thread) thread->SetLine(marker.line);
    if (marker.start > written) request.Write(text + written, marker.start - written);
    if (text[marker.dollar] != '\\') {
      GStr value;
      ExpandReference(request, value, text + marker.dollar + 1, quoting, marker.reference_length, true);
      if (!value.IsEmpty()) {
        request.WriteString(marker.prefix);
        request.WriteString(value);
        request.WriteString(marker.suffix);
      }
    }
    written = marker.end;
  }
  if (written < text_.GetLength()) request.Write(text + written, text_.GetLength() - written);
}
