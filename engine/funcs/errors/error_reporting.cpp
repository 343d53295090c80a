// Errors handed to the request and to the error log, and assert.
#include "engine/core/thread/thread_request.h"
#include "engine/foundation/errors/gfatalexc.h"
#include "engine/foundation/errors/glog.h"
#include "engine/foundation/text/log_safe.h"
#include "engine/funcs/errors/error_handlers.h"
#include "engine/values/host/values_thread.h"

namespace errors {

// The request lists, shows and logs it by its own rules. A thread without a
// request of its own (a command-line run) has no error list: the error log
// gets the line the request would have written there.
bool AddRow(ZenItem& result, const PositionalArguments& arguments) {
  const refptr<ZenItem> entry = new ZenItem(arguments[0]);
  ValuesThread* thread = CurrentValuesThread();
  if (auto* request = dynamic_cast<ThreadRequest*>(thread ? thread->GetRequest() : nullptr)) {
    request->AddError(entry);
  } else {
    auto member = [&entry](const char* name, const char* missing) {
      const refptr<ZenItem> item = entry->FindMember(name);
      return item ? LogSafe(item->GetString()) : GStr(missing);
    };
    GLog::AppendError(GStr::Format("[No request!] %.16s %.128s\n%.800s", member("code", "[no code]").c_str(),
                                   member("error", "[no error]").c_str(), member("info", "[no info]").c_str()));
  }
  result.SetUndef();
  return true;
}

// The text often holds client input: a line feed in it must not forge a line
// of its own. Repeats within a few seconds are dropped by the log.
bool LogError(ZenItem& result, const PositionalArguments& arguments) {
  GLog::AppendError(LogSafe(arguments[0].GetString()));
  result.SetUndef();
  return true;
}

bool Assert(ZenItem& result, const PositionalArguments& arguments) {
  result.SetUndef();
  if (arguments[0].GetBool()) return true;
  const refptr<GErrMsg> error = new GErrMsg('Z', 2);
  error->SetAttr("msg", arguments.Count() > 1 ? arguments[1].GetString() : "Assert failed", true);
  throw new GFuncExc(error.get());
}

}  // namespace errors
