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
    DescribedTag<ZProcDef>("zprocdef",
                           "Defines a procedure of the page, at its top level: zprocarg tags, then one zprocbody "
                           "(zcomment and zignore may stand between them). It writes nothing.",
                           "H008 W009"),
    DescribedTag<ZProcArg>("zprocarg", "An argument of the procedure its parent zprocdef defines (no body).", "H008"),
    DescribedTag<ZProcBody>("zprocbody",
                            "The body of the procedure its parent zprocdef defines; its references are quoted for "
                            "HTML unless its own default_quoting says otherwise, whatever the calling page does.",
                            ""),
    DescribedTag<ZImport>("zimport",
                          "Makes another page's procedures callable as `<@prefix.name>`, at the page's top level (no "
                          "body).",
                          "H008"),
    DescribedTag<ZProcCall>("zproccall",
                            "A call of a procedure, written `<@name ...>` (the page's own), `<@prefix.name ...>` (an "
                            "imported page's) or `<@/path/file.zml/name ...>`: every attribute is an argument, a text "
                            "whose `$` references are expanded in the caller's scopes, and the body runs in a scope "
                            "of the procedure's name holding them (no body of its own).",
                            "H008 S006"),
};

// The handler runs as a call tag made for the moment under `part`, with the
// arguments "code", "errmsg" and "arg".
void RunErrorHandler(GPagePart& part, const ErrorHandlerCall& call, GHttpRequest& request) {
  // The tag lives on the stack for this one call and has `part` as its parent, so it works in that
  // part's tree. It was never parsed, so its name, line, file and arguments are all set by hand
  // before Check.
  ZProcCall tag(&part);
  tag.SetTagName("@" + call.procedure);
  tag.SetBeginLine(part.GetTextLine());
  if (!call.source_file.IsEmpty()) {
    // A relative file is resolved against the page that holds `part`; with no source file the
    // field is not set here.
    tag.SetField(ZProcCall::kFile, MakeFullPath(call.source_file.c_str(), part.GetTree().GetModelName().c_str()).url);
  }
  // Both items are made even when their text is empty, so the handler gets all three arguments at
  // each call.
  const refptr<ZenItem> code = new ZenItem(call.code.c_str());
  const refptr<ZenItem> argument = new ZenItem(call.argument.c_str());
  tag.SetArgument(GStr("code"), code.get());
  // Shared as it is, not turned into text. SetArgument requires a value that is not null, so
  // `call.error` must be set by the caller.
  tag.SetArgument(GStr("errmsg"), call.error.get());
  tag.SetArgument(GStr("arg"), argument.get());
  // Must come before GenerateOutput: it splits the "@" name into the fields that the procedure is
  // looked up by.
  tag.Check();
  tag.GenerateOutput(request);
}

}  // namespace

// True when there are exactly two ancestors, the segment and the root. A tag inside another tag
// has more and fails the last test; the root itself, or a part directly under it, has fewer and
// fails an earlier one.
bool IsTopLevel(const GPagePart& tag) {
  const GPagePart* segment = tag.GetParent();
  return segment && segment->GetParent() && !segment->GetParent()->GetParent();
}

std::span<const TagEntry> ProcedureTags() { return kProcedureTags; }

// RunErrorHandler is local to this file, so installing it here is what makes it reachable for the
// pages.
void InstallProcedureHooks() {
  InstallPageProceduresMaker(&GProcClass::Make);
  InstallErrorHandlerRunner(&RunErrorHandler);
}
