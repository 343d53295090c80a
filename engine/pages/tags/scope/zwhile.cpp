// zwhile: the body again and again while its condition holds; no scope, no
// count and no limit other than the loop guard.
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/pages/tags/scope/scope_tags.h"

void ZWhile::SetAttribute(const GStr& name, const GStr& value) {
  if (IsNamed(name, "condition")) {
    SetField(kCond, value);
  } else if (!SetFieldByName(name, value, kCond, kCond + 1)) {
    ZTag::SetAttribute(name, value);
  }
}

void ZWhile::Check() {
  if (Field(kCond).IsEmpty()) ThrowTagError("required attribute 'cond' (or 'condition') missing");
}

void ZWhile::GenerateOutput(GHttpRequest& request) {
  TraceScope trace("ZWhile::GenerateOutput", [&] { return GStr::Format("_cond='%s'", Field(kCond).c_str()); });
  if (!EvalBool(request, Field(kCond))) return;
  do {
    if (!LoopMayGoOn(request)) return;
    GPagePart::GenerateOutput(request);
  } while (EvalBool(request, Field(kCond)));
}
