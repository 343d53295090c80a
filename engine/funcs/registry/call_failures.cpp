/*
 * Adds context to a failed function call: an engine error gets the function name and an argument
 * dump, a standard exception becomes one entry in the error log.
 */
#include "engine/funcs/registry/call_failures.h"

#include <typeinfo>

#include "engine/foundation/errors/glog.h"
#include "engine/foundation/hooks/thread_error_state.h"
#include "engine/foundation/text/log_safe.h"
#include "engine/funcs/registry/item_html_list.h"

void AddArgumentDump(GFuncExc& failure, const char* name, const PositionalArguments& arguments) {
  // The message object belongs to the failure itself, so what is added here travels on with the
  // exception.
  const refptr<GErrMsg>& error = failure.GetError();
  error->SetAttr("func", name);
  GStr dump = "Function arguments:\n";
  ItemToHtmlList(arguments.AsList(), dump, 0, HtmlListText::kEscaped);
  error->AddDebugInfo(dump);
}

void LogStandardException(const std::exception& failure, const char* name) {
  const ThreadErrorState* state = CurrentThreadErrorState();
  // typeid on the reference gives the thrown class, not std::exception. A thread without error
  // state logs an empty location.
  GLog::AppendError(GStr::Format("Caught std::exception '%s':\n\t%s\n\twhen calling function '%s'\n\tat %s",
                                 DemangledTypeName(typeid(failure)).c_str(), LogSafe(failure.what()).c_str(),
                                 LogSafe(name).c_str(), state ? state->GetLocation(false).c_str() : ""));
}
