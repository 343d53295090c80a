// zhandler: binds an error code to a procedure for the rest of the request.
#include "engine/core/request/ghttp_request.h"
#include "engine/foundation/hooks/trace_hooks.h"
#include "engine/objects/cache/cache_environment.h"
#include "engine/objects/cache/full_path.h"
#include "engine/pages/models/gpage_model.h"
#include "engine/pages/parts/gpage_tree.h"
#include "engine/pages/procedures/gproc_class.h"
#include "engine/pages/tags/modules/module_tags.h"
#include "engine/values/expand/reference_expansion.h"

namespace {

constexpr int kNoQuoting = 0;

// Setting and removing a handler both build the name here, so they meet on the same variable:
// "D01*" gives "handler::D01*". Codes are cut at 64 characters.
GStr HandlerVariable(const GStr& code) { return GStr::Format("handler::%.64s", code.c_str()); }

void AddText(ZenItem& list, const char* name, const GStr& text) {
  const ZenItem item(text.c_str());
  list.AddToList(&item, name, false);
}

}  // namespace

// The longer spellings share the fields of the short ones, so when a tag has both "code" and
// "errcode", the one set last wins. Names that are not the tag's own go on to ZTag.
void ZHandler::SetAttribute(const GStr& name, const GStr& value) {
  if (IsNamed(name, "code")) {
    SetField(kErrCode, value);
  } else if (IsNamed(name, "procedure")) {
    SetField(kProc, value);
  } else if (IsNamed(name, "file")) {
    SetField(kSrc, value);
  } else if (IsNamed(name, "argument")) {
    SetField(kArg, value);
  } else if (!SetFieldByName(name, value, kErrCode, kFieldCount)) {
    ZTag::SetAttribute(name, value);
  }
}

// An empty proc is let through, because it is the way to remove a handler.
void ZHandler::Check() {
  if (Field(kErrCode).IsEmpty()) ThrowTagError("required attribute 'errcode' is missing");
}

// Looks in one place only: src wins over the prefix, the prefix stands for an imported file, and
// with neither the page's own procedures are taken. Null procedures in the result mean nothing was
// found; the caller turns that into the fitting error.
ZHandler::Resolved ZHandler::FindClass(GHttpRequest& request, const GStr& src, const GStr& prefix) {
  Resolved resolved;
  GStr file;
  if (!src.IsEmpty()) {
    file = MakeFullPath(src.c_str(), GetTree().GetModelName().c_str()).url;
  } else if (!prefix.IsEmpty()) {
    if (!GetTree().FindImport(prefix, file)) return resolved;
  } else {
    resolved.procedures = GProcClass::Of(GetTree().FindProcClass(GStr()).get());
    resolved.model_name = GetTree().GetModelName();
    return resolved;
  }
  // The variant of a page follows the request's language only where
  // translations are on, as when a page runs.
  const GStr language = CacheEnv().TranslationsOn() ? request.GetLanguage(nullptr) : GStr();
  const refptr<GPageModel> caller = GPageModel::Find(GetTree().GetModelName(), nullptr);
  resolved.procedures = GProcClass::FindByFile(file, caller.get(), language).procedures;
  resolved.model_name = file;
  return resolved;
}

void ZHandler::GenerateOutput(GHttpRequest& request) {
  const TraceScope trace("ZHandler::GenerateOutput", [&] {
    return GStr::Format("errcode='%.16s', proc='%.256s'", Field(kErrCode).c_str(), Field(kProc).c_str());
  });
  const GStr code = ExpandText(request, Field(kErrCode), kNoQuoting, false);
  const GStr proc = ExpandText(request, Field(kProc), kNoQuoting, false);
  // The last dot splits the name: "ui.dberror" gives "ui" and "dberror", "a.b.c" gives "a.b" and
  // "c", and "dberror" has an empty prefix.
  const int dot = proc.ReverseFind('.');
  const GStr prefix = dot < 0 ? GStr() : proc.Left(dot);
  const GStr name = dot < 0 ? proc : proc.Mid(dot + 1);

  // Tested before the name, which is also empty here and would raise an error. Removal stores a
  // fresh item under the code's variable and needs no procedure lookup.
  if (proc.IsEmpty()) {
    ZenItem removed;
    request.SetVariable(HandlerVariable(code).c_str(), &removed, false);
    TraceLine("Handler removed");
    return;
  }
  // Reached by a proc that ends in a dot, such as "ui.".
  if (name.IsEmpty()) ThrowTagError("Invalid procedure name");

  const GStr src = ExpandText(request, Field(kSrc), kNoQuoting, false);
  const Resolved resolved = FindClass(request, src, prefix);
  // The messages are chosen in the order FindClass searches, src before prefix, so the error names
  // the place that was really looked in.
  if (!resolved.procedures) {
    if (!src.IsEmpty()) ThrowTagError(GStr::Format("Couldn't find any procedures in srcfile '%.256s'", src.c_str()));
    if (!prefix.IsEmpty()) ThrowTagError(GStr::Format("Procedure prefix '%.256s' has not been imported.", prefix.c_str()));
    ThrowTagError(GStr::Format("Handler referring to undefined local procedure '%.256s'.", name.c_str()));
  }
  // Looked up now so that a wrong name fails at this tag, and not later while another error is
  // being handled.
  if (!resolved.procedures->FindProc(name)) {
    GStr message = GStr::Format("Handler referring to undefined procedure '%.256s'", name.c_str());
    if (!src.IsEmpty()) {
      message += GStr::Format(" in sourcefile '%.256s'", src.c_str());
    } else if (!prefix.IsEmpty()) {
      message += GStr::Format(" in file imported with prefix '%.256s'", prefix.c_str());
    }
    ThrowTagError(message);
  }

  // Expanded here, so the handler gets the argument as it stood when the tag ran, not as it would
  // be when the error comes.
  const GStr argument = ExpandText(request, Field(kArg), kNoQuoting, false);
  if (!argument.IsEmpty()) TraceLine("argument: %s", argument.c_str());
  // The entry holds plain texts and no pointer to the procedures. The prefix is already resolved:
  // for "ui.dberror" it keeps "dberror" and the file imported as "ui".
  ZenItem entry;
  entry.SetList();
  AddText(entry, "procedure", name);
  AddText(entry, "src", resolved.model_name);
  AddText(entry, "argument", argument);
  request.SetVariable(HandlerVariable(code).c_str(), &entry, false);
  TraceLine("Handler added");
}
