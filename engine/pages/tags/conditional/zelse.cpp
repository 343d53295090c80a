// zelse: the other branch of its zif or zonchange.
#include "engine/core/request/ghttp_request.h"
#include "engine/pages/tags/conditional/conditional_tags.h"

// The cast to ZIf accepts both parents, since ZOnChange derives from it.
void ZElse::Check() {
  if (!GetParent()) ThrowTagError("Tag has no parent");
  if (!dynamic_cast<ZIf*>(GetParent())) {
    ThrowTagError(GStr::Format("parent is of type '%s' when it should be a 'zif' or a 'zonchange' tag",
                               GetParent()->GetTagName().c_str()));
  }
}

void ZElse::GenerateOutput(GHttpRequest& request) {
  // A taken branch generates its whole body, this tag included; the true flag keeps it silent.
  if (!request.GetBranchFlag()) GPagePart::GenerateOutput(request);
}
