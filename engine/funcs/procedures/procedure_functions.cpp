/*
 * Lets a script run a page procedure by name. The call is built as a procedure tag, given the
 * list's items as arguments, and then writes its output through the current request. Without a
 * thread, a page part or a request nothing runs and the answer is false.
 */
#include "engine/funcs/procedures/procedure_functions.h"

#include "engine/core/thread/call_stack_guard.h"
#include "engine/funcs/requests/current_request.h"
#include "engine/pages/parts/gpage_part.h"
#include "engine/pages/tags/procedures/procedure_tags.h"

namespace {

// (procedure, arguments) or (procedure, file, arguments).
bool CallProc(ZenItem& result, const PositionalArguments& arguments) {
  GThread* thread = requests::CurrentThread();
  GPagePart* part = thread ? dynamic_cast<GPagePart*>(thread->GetPagePart()) : nullptr;
  const refptr<GHttpRequest> request = part ? requests::CurrentRequest() : nullptr;
  if (!request) {
    result.SetBool(false);
    return true;
  }
  const GStr procedure(arguments[0].GetString());
  const bool with_file = arguments.Count() == 3;
  const ZenItem& list = arguments[with_file ? 2 : 1];

  ZProcCall call(part);
  // With file "lib" and procedure "menu" the tag name becomes "@lib/menu"; without a file it is
  // "@menu".
  call.SetTagName("@" + (with_file ? GStr(arguments[1].GetString()) + "/" : GStr()) + procedure);
  call.SetBeginLine(part->GetTextLine());
  call.Check();
  for (int index = 0; index < list.GetListCount(); ++index) {
    const refptr<ZenItem> element = list.GetListItem(index);
    call.SetArgument(element->GetName(), element.get());
  }
  {
    // The inner block ends the guard's life as soon as the output is done, and an exception would
    // end it too.
    const CallStackGuard frame(
        *thread, thread->PushLocation(GStr::Format("from callproc %s at ", procedure.c_str()), nullptr, false));
    call.GenerateOutput(*request);
  }
  result.SetBool(true);
  return true;
}

}  // namespace

// CallProc takes three arguments to mean that a file is given, so another overload with three
// would be read that way.
const FuncTableEntry kProcedureFunctions[] = {
    {"callproc", CallProc, 2, {ZEN_STRING, ZEN_LIST},
     {"procedure, arguments",
      "Runs the page's procedure as a tag `<@procedure>` would, with the named items of arguments as its "
      "arguments, its output going to the page; true, or false outside a page.", "H008"}},
    {"callproc", CallProc, 3, {ZEN_STRING, ZEN_STRING, ZEN_LIST},
     {"procedure, file, arguments",
      "As callproc(procedure, arguments) for the procedure of another file (as `<@file/procedure>`).", "H008"}},
    {nullptr, nullptr, 0, {}},
};
