// The family's table, and what it installs for the pages: the procedure
// holder of every prepared page and the call of a page's error handler.
#include "engine/pages/tags/procedures/procedure_tags.h"

#include "engine/objects/cache/full_path.h"
#include "engine/pages/parts/error_handler_call.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/procedures/gproc_class.h"
#include "engine/values/model/zen_item.h"

namespace {

constexpr TagEntry kProcedureTags[] = {
    {"zprocdef", MakeTag<ZProcDef>},   {"zprocarg", MakeTag<ZProcArg>},   {"zprocbody", MakeTag<ZProcBody>},
    {"zimport", MakeTag<ZImport>},     {"zproccall", MakeTag<ZProcCall>},
};

// The handler runs as a call tag made for the moment under `part`, with the
// arguments "code", "errmsg" and "arg".
void RunErrorHandler(GPagePart& part, const ErrorHandlerCall& call, GHttpRequest& request) {
  ZProcCall tag(&part);
  tag.SetTagName("@" + call.procedure);
  tag.SetBeginLine(part.GetTextLine());
  if (!call.source_file.IsEmpty()) {
    tag.SetField(ZProcCall::kFile, MakeFullPath(call.source_file.c_str(), part.GetTree().GetModelName().c_str()).url);
  }
  const refptr<ZenItem> code = new ZenItem(call.code.c_str());
  const refptr<ZenItem> argument = new ZenItem(call.argument.c_str());
  tag.SetArgument(GStr("code"), code.get());
  tag.SetArgument(GStr("errmsg"), call.error.get());
  tag.SetArgument(GStr("arg"), argument.get());
  tag.Check();
  tag.GenerateOutput(request);
}

}  // namespace

bool IsTopLevel(const GPagePart& tag) {
  const GPagePart* segment = tag.GetParent();
  return segment && segment->GetParent() && !segment->GetParent()->GetParent();
}

void InstallProcedureTags() {
  RegisterTagFamily(kProcedureTags);
  InstallPageProceduresMaker(&GProcClass::Make);
  InstallErrorHandlerRunner(&RunErrorHandler);
}
