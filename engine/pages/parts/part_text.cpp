// Writing a part's own text with its references expanded, in the part's
// quoting.
#include "engine/core/request/ghttp_request.h"
#include "engine/core/thread/gthread.h"
#include "engine/foundation/buffers/scratch_text.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/values/expand/reference_expansion.h"
#include "engine/values/model/zen_item.h"

int GPagePart::ResolveQuoting(GHttpRequest& request) const {
  int quoting = keyword_quoting_.load(std::memory_order_relaxed);
  if (quoting != kQuotingUnknown) return quoting;
  const GStr name = GetDefaultQuoting();
  quoting = ZenEncodingFromName(name.c_str());
  if (quoting >= 0) {
    keyword_quoting_.store(quoting, std::memory_order_relaxed);
    return quoting;
  }
  // A quoting given as a reference ("$input::q") names its keyword once expanded.
  quoting = ZenEncodingFromName(ExpandText(request, name, 0, false).c_str());
  if (quoting >= 0) return quoting;
  refptr<GErrMsg> error = new GErrMsg('S', 4);
  error->SetAttr("expression", name.c_str());
  error->SetAttr("errmsg", "Unknown default_quoting specified!");
  throw new GFatalExc(error.get());
}

// The text, and the values of plain names read where they are stored, are
// gathered and go out in one write; what is gathered is written before any
// other reference is expanded, as an expression may write to the answer
// itself or read what it holds.
void GPagePart::WriteText(GHttpRequest& request) {
  GThread* thread = request.GetThread();
  if (thread) thread->SetPagePart(this);
  const int quoting = ResolveQuoting(request);
  const char* text = text_.c_str();
  constexpr int kValueRoom = 64;
  const ScratchText scratch;
  GStr& pending = *scratch;
  pending.Reserve(text_.GetLength() + kValueRoom);
  // Appends a reference's value to `out`; true when it gave any text.
  const auto expand = [&](GStr& out, char form, const GStr& expression) {
    if (form == '\0') return false;
    int before = out.GetLength();
    if (ExpandCutName(out, form, expression, quoting, true)) return out.GetLength() > before;
    if (!pending.IsEmpty()) {
      request.WriteString(pending);
      pending.EmptyKeepingBuffer();
    }
    before = out.GetLength();
    ExpandCutExpression(request, out, form, expression, quoting, true);
    return out.GetLength() > before;
  };
  int written = 0;
  for (const GPartMarker& marker : markers_) {
    if (thread) thread->SetLine(marker.line);
    if (marker.start > written) pending.Append(text + written, marker.start - written);
    if (text[marker.dollar] != '\\') {
      const char form = text[marker.dollar + 1];
      if (marker.prefix.IsEmpty()) {
        if (expand(pending, form, marker.expression) && !marker.suffix.IsEmpty()) pending += marker.suffix;
      } else {
        GStr value;
        if (expand(value, form, marker.expression)) {
          pending += marker.prefix;
          pending += value;
          pending += marker.suffix;
        }
      }
    }
    written = marker.end;
  }
  if (written < text_.GetLength()) pending.Append(text + written, text_.GetLength() - written);
  if (!pending.IsEmpty()) request.WriteString(pending);
}
