/*
 * Looks for CR and LF in both texts and raises the error if either holds one.
 */
#include "engine/core/request/text/header_text_check.h"

#include "engine/foundation/errors/gerrmsg.h"
#include "engine/foundation/errors/gfatalexc.h"

namespace {

bool HasLineBreak(const GStr& text) { return text.view().find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

void CheckHeaderText(const GStr& name, const GStr& value) {
  if (!HasLineBreak(name) && !HasLineBreak(value)) return;
  refptr<GErrMsg> error = new GErrMsg('S', 4);
  // The name is cut at its first break, so the message stays on one line: "X-A" followed by CR, LF
  // and more is reported as "X-A".
  error->SetAttr("errmsg", GStr::Format("The response header '%s' may not contain a line break",
                                        GStr(name.view().substr(0, name.view().find_first_of("\r\n"))).c_str()));
  throw new GFuncExc(error.get());
}
